#include "uSAFTCheck_Runs.h"

#include "Exception.h"
#include "uSAFTCheck_Files.h"

#include <QDir>
#include <QtEndian>
#include <queue>

namespace {
// Each record: its key (8 bytes) and its length (4 bytes), little-endian, then its bytes.
constexpr qsizetype kRecordHead = 12;
// What a run reads of the file at a time while runs are merged.
constexpr qint64 kReadBlock = 16 * 1024;
}

// Reads one run's records back, a block at a time.
class kSortedRuns::tCursor
{
public:
    tCursor(kSortedRuns& aRuns, const tRun& aRun) : fRuns(aRuns), fPosition(aRun.Start), fEnd(aRun.End) {}

    // The next record; false at the end of the run.
    bool Next(qint64& aKey, QByteArray& aRecord)
    {
        if (fPosition == fEnd && fAt == fBuffer.size())
            return false;
        Want(kRecordHead);
        aKey = qFromLittleEndian<qint64>(fBuffer.constData() + fAt);
        const qsizetype length = qFromLittleEndian<quint32>(fBuffer.constData() + fAt + 8);
        Want(kRecordHead + length);
        aRecord = fBuffer.mid(fAt + kRecordHead, length);
        fAt += kRecordHead + length;
        return true;
    }

private:
    // At least aSize bytes of the run in the buffer from fAt on.
    void Want(qsizetype aSize)
    {
        while (fBuffer.size() - fAt < aSize) {
            if (fPosition == fEnd || !fRuns.fFile.seek(fPosition))
                fRuns.Fail();
            const QByteArray more = fRuns.fFile.read(qMax<qint64>(kReadBlock, aSize) - (fBuffer.size() - fAt));
            if (more.isEmpty())
                fRuns.Fail();
            fBuffer = fBuffer.mid(fAt) + more.left(fEnd - fPosition);
            fAt = 0;
            fPosition += qMin<qint64>(more.size(), fEnd - fPosition);
        }
    }

    kSortedRuns& fRuns;
    qint64 fPosition, fEnd;
    QByteArray fBuffer;
    qsizetype fAt = 0;
};

kSortedRuns::kSortedRuns(QString aWhat) : fWhat(std::move(aWhat))
{
}

size_t kSortedRuns::Add(const std::vector<tkRecord>& aRecords)
{
    if (!fFile.isOpen() && !fFile.open())
        Fail();
    QByteArray bytes;
    for (const auto& [key, record] : aRecords) {
        char head[kRecordHead];
        qToLittleEndian<qint64>(key, head);
        qToLittleEndian<quint32>(quint32(record.size()), head + 8);
        bytes.append(head, kRecordHead).append(record);
    }
    const qint64 start = fRuns.empty() ? 0 : fRuns.back().End;
    if (!fFile.seek(start) || !WriteWhole(fFile, bytes))
        Fail();
    fRuns.push_back({start, start + bytes.size()});
    return fRuns.size() - 1;
}

void kSortedRuns::Merge(const std::vector<size_t>& aRuns, const tkVisit& aVisit)
{
    std::vector<tCursor> cursors;
    std::vector<QByteArray> records(aRuns.size());
    // The smallest key first; of equal keys, the earlier run.
    using tHead = std::pair<qint64, size_t>;
    std::priority_queue<tHead, std::vector<tHead>, std::greater<>> heads;
    for (size_t run : aRuns)
        cursors.emplace_back(*this, fRuns.at(run));
    for (size_t i = 0; i < cursors.size(); ++i)
        if (qint64 key = 0; cursors[i].Next(key, records[i]))
            heads.emplace(key, i);
    while (!heads.empty()) {
        const auto [key, i] = heads.top();
        heads.pop();
        aVisit(key, records[i]);
        if (qint64 next = 0; cursors[i].Next(next, records[i]))
            heads.emplace(next, i);
    }
}

void kSortedRuns::Fail() const
{
    throw Exception(QStringLiteral("the temporary folder \"%1\" cannot hold %2 (%3)")
                        .arg(QDir::toNativeSeparators(QDir::tempPath()), fWhat, fFile.errorString()));
}
