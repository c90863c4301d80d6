#pragma once

// The series of the audit file: each runs from its first number without gaps or repeats, its dates do not
// go back as the numbers rise, and, with a public key, each document signs its values and the Hash of the
// one before it. The file need not list a series in number order: documents are held back, a bounded
// number of them per series, until the ones before them have come.

#include "uSAFTCheck_Document.h"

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

    void Add(const tkCheckedInvoice& aInvoice);
    // Checks what is still held back, once the whole file is read.
    void Finish();

    // How many documents a series may hold back before the numbers missing before them count as a gap.
    static constexpr size_t kMaxHeldBack = 2000;

private:
    struct tDocument
    {
        qint64 SourceLine = 0;
        QString InvoiceNo, InvoiceDate, SystemEntryDate, GrossTotal, Hash, SourceBilling;
    };
    struct tSeries
    {
        QString Name;
        bool Started = false;
        qint64 Next = 0;                        // the number the series waits for
        std::map<qint64, tDocument> HeldBack;   // by number
        std::vector<std::pair<qint64, qint64>> Gaps;
        bool HasPrevious = false;
        tDocument Previous;   // the last document checked, in number order
        // The last documents of the program (P) and of hand (M, D) checked, each kind with its own date.
        QString LastInvoiceDate, LastEntryDate, LastByProgram, LastByHand;
    };

    void Release(tSeries& aSeries, bool aAll);
    void Check(tSeries& aSeries, qint64 aNumber, const tDocument& aDocument);
    void CheckDates(tSeries& aSeries, const tDocument& aDocument);
    void CheckSignature(tSeries& aSeries, qint64 aNumber, const tDocument& aDocument);

    kFindings& fFindings;
    const TRsaSha1Key* fPublicKey;
    QHash<QString, tSeries> fSeries;
};

// "FR 2024A/15" as its series "FR 2024A" and number 15; false when the text has no such form.
bool SplitInvoiceNo(const QString& aInvoiceNo, QString& aSeries, qint64& aNumber);
