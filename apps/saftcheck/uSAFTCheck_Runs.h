#pragma once

// Records that wait beyond what memory should hold: written to a temporary file in runs, each in the order
// of its records' keys, and read back merged, in key order, once all have come. Putting n records in order
// so takes n log n time, and memory for one record of each run.

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>
#include <functional>
#include <utility>
#include <vector>

class kSortedRuns
{
public:
    using tkRecord = std::pair<qint64, QByteArray>;   // the key, and what is kept
    using tkVisit = std::function<void(qint64 aKey, const QByteArray& aRecord)>;

    // aWhat names the records in the message of a failure.
    explicit kSortedRuns(QString aWhat);

    // Writes aRecords, in key order, as one run, and returns its index. Raises Exception when the temporary
    // space cannot hold them.
    size_t Add(const std::vector<tkRecord>& aRecords);
    // Hands every record of the runs aRuns to aVisit, in key order; records of equal keys in the order of
    // aRuns. Raises Exception when a run cannot be read back.
    void Merge(const std::vector<size_t>& aRuns, const tkVisit& aVisit);

private:
    struct tRun
    {
        qint64 Start = 0, End = 0;   // bytes of the file
    };
    class tCursor;

    [[noreturn]] void Fail() const;

    QString fWhat;
    QTemporaryFile fFile;   // opened with the first run
    std::vector<tRun> fRuns;
};
