#pragma once

// The series of the audit file: each runs from its first number without gaps or repeats, its dates do not
// go back as the numbers rise, and, with a public key, each document signs its values and the Hash of the
// one before it. The file need not list a series in number order: documents are held back until the ones
// before them have come, a bounded number of them per series in memory. When that is not enough, a series
// listed in number order has a gap, and goes on after it; one listed in any other order waits in temporary
// space, in sorted runs that are merged once the whole file is read.

#include "uSAFTCheck_Document.h"
#include "uSAFTCheck_Runs.h"

#include <QHash>
#include <QString>
#include <map>
#include <vector>

class kFindings;
class TRsaSha1Key;

class kSeriesChecks
{
public:
    // aPublicKey may be null: the chain is then not checked. Neither is owned.
    kSeriesChecks(kFindings& aFindings, const TRsaSha1Key* aPublicKey);

    // Raises Exception when the temporary space cannot hold the documents held back.
    void Add(const tkCheckedInvoice& aInvoice);
    // Checks what is still held back, once the whole file is read.
    void Finish();

    // How many documents a series holds back in memory.
    static constexpr size_t kMaxHeldBack = 2000;

private:
    struct tDocument
    {
        qint64 SourceLine = 0;
        QString InvoiceNo, InvoiceDate, SystemEntryDate, GrossTotal, Hash, SourceBilling;
        qint64 Listed = 0;   // its place among the documents of the file, while it is held in memory
    };
    struct tSeries
    {
        QString Name;
        bool Started = false;
        qint64 Next = 0;                        // the number the series waits for
        std::map<qint64, tDocument> HeldBack;   // by number
        std::map<qint64, qint64> Gaps;          // the first number missing, and the last
        std::vector<size_t> Runs;               // of fPutAside: the series is checked when the file is read
        bool HasPrevious = false;
        tDocument Previous;   // the last document checked, in number order
        // The last documents of the program (P) and of hand (M, D) checked, each kind with its own date.
        QString LastInvoiceDate, LastEntryDate, LastByProgram, LastByHand;
    };

    // A document as it waits in temporary space.
    static QByteArray Record(const tDocument& aDocument);
    static tDocument FromRecord(const QByteArray& aRecord);

    static bool RunsOnInOrder(const tSeries& aSeries);
    void Release(tSeries& aSeries, bool aAll);
    void SkipGap(tSeries& aSeries);
    void PutAside(tSeries& aSeries);
    void CheckInOrder(tSeries& aSeries, qint64 aNumber, const tDocument& aDocument);
    void ReportPassed(const tSeries& aSeries, qint64 aNumber, const tDocument& aDocument);
    void Check(tSeries& aSeries, qint64 aNumber, const tDocument& aDocument);
    void CheckDates(tSeries& aSeries, const tDocument& aDocument);
    void CheckSignature(tSeries& aSeries, qint64 aNumber, const tDocument& aDocument);

    kFindings& fFindings;
    const TRsaSha1Key* fPublicKey;
    QHash<QString, tSeries> fSeries;
    qint64 fListed = 0;
    kSortedRuns fPutAside;
};

// "FR 2024A/15" as its series "FR 2024A" and number 15; false when the text has no such form.
bool SplitInvoiceNo(const QString& aInvoiceNo, QString& aSeries, qint64& aNumber);
