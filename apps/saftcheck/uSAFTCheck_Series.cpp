#include "uSAFTCheck_Series.h"

#include "uSAFTCheck_Findings.h"
#include "uSAFTPT_Signature.h"

bool SplitInvoiceNo(const QString& aInvoiceNo, QString& aSeries, qint64& aNumber)
{
    const qsizetype slash = aInvoiceNo.lastIndexOf(u'/');
    if (slash <= 0)
        return false;
    bool ok = false;
    aNumber = aInvoiceNo.mid(slash + 1).toLongLong(&ok);
    aSeries = aInvoiceNo.left(slash);
    return ok && aNumber > 0;
}

kSeriesChecks::kSeriesChecks(kFindings& aFindings, const TRsaSha1Key* aPublicKey)
    : fFindings(aFindings), fPublicKey(aPublicKey)
{
}

void kSeriesChecks::Add(const tkCheckedInvoice& aInvoice)
{
    QString name;
    qint64 number = 0;
    if (!SplitInvoiceNo(aInvoice.InvoiceNo, name, number))
        return;   // the schema reports a number of another form
    tSeries& series = fSeries[name];
    series.Name = name;
    const tDocument document{aInvoice.SourceLine,      aInvoice.InvoiceNo,      aInvoice.InvoiceDate,
                             aInvoice.SystemEntryDate, aInvoice.GrossTotalText, aInvoice.Hash,
                             aInvoice.SourceBilling};
    if (series.HeldBack.count(number) || (series.Started && number < series.Next)) {
        bool inGap = false;
        for (const auto& [from, to] : series.Gaps)
            inGap = inGap || (number >= from && number <= to);
        fFindings.Error(aInvoice.SourceLine, aInvoice.InvoiceNo,
                        inGap ? QStringLiteral("listed too far from its place in the series to be checked")
                              : QStringLiteral("the number appears more than once in the series"));
        return;
    }
    series.HeldBack.emplace(number, document);
    Release(series, false);
}

void kSeriesChecks::Finish()
{
    for (tSeries& series : fSeries)
        Release(series, true);
}

// Checks the held-back documents that continue the series. With aAll, or when too many are held back, the
// numbers missing before the lowest held back one are a gap, and the series goes on after it.
void kSeriesChecks::Release(tSeries& aSeries, bool aAll)
{
    const bool mustStart = !aSeries.Started && (aAll || aSeries.HeldBack.begin()->first == 1);
    if (mustStart || (!aSeries.Started && aSeries.HeldBack.size() > kMaxHeldBack)) {
        aSeries.Started = true;
        aSeries.Next = aSeries.HeldBack.begin()->first;
    }
    while (aSeries.Started && !aSeries.HeldBack.empty()) {
        auto first = aSeries.HeldBack.begin();
        if (first->first != aSeries.Next) {
            if (!aAll && aSeries.HeldBack.size() <= kMaxHeldBack)
                return;
            const qint64 to = first->first - 1;
            aSeries.Gaps.emplace_back(aSeries.Next, to);
            const QString missing =
                aSeries.Next == to ? QStringLiteral("%1/%2 is").arg(aSeries.Name).arg(to)
                                   : QStringLiteral("%1/%2 to %1/%3 are").arg(aSeries.Name).arg(aSeries.Next).arg(to);
            fFindings.Error(first->second.SourceLine, first->second.InvoiceNo,
                            QStringLiteral("gap in the series: %1 missing").arg(missing));
            aSeries.Next = first->first;
        }
        Check(aSeries, first->first, first->second);
        aSeries.HeldBack.erase(first);
        ++aSeries.Next;
    }
}

void kSeriesChecks::Check(tSeries& aSeries, qint64 aNumber, const tDocument& aDocument)
{
    CheckDates(aSeries, aDocument);
    CheckSignature(aSeries, aNumber, aDocument);
    aSeries.Previous = aDocument;
    aSeries.HasPrevious = true;
}

// Documents of the program go by their date; hand-written and recovered ones, keyed in later, by the time
// they were entered. Each kind is compared with the last one of its own kind.
void kSeriesChecks::CheckDates(tSeries& aSeries, const tDocument& aDocument)
{
    const bool byProgram = aDocument.SourceBilling == u"P";
    const QString& date = byProgram ? aDocument.InvoiceDate : aDocument.SystemEntryDate;
    QString& before = byProgram ? aSeries.LastInvoiceDate : aSeries.LastEntryDate;
    QString& previous = byProgram ? aSeries.LastByProgram : aSeries.LastByHand;
    if (!before.isEmpty() && date < before)
        fFindings.Error(aDocument.SourceLine, aDocument.InvoiceNo,
                        QStringLiteral("%1 %2 is earlier than the %1 %3 of %4 before it in the series")
                            .arg(byProgram ? QStringLiteral("InvoiceDate") : QStringLiteral("SystemEntryDate"), date,
                                 before, previous));
    before = date;
    previous = aDocument.InvoiceNo;
}

void kSeriesChecks::CheckSignature(tSeries& aSeries, qint64 aNumber, const tDocument& aDocument)
{
    if (!fPublicKey)
        return;
    if (!aSeries.HasPrevious && aNumber > 1) {
        fFindings.Warning(aDocument.SourceLine, aDocument.InvoiceNo,
                          QStringLiteral("first document of its series in the file: its link to %1/%2 cannot be "
                                         "checked without that document; the chain is checked from here on")
                              .arg(aSeries.Name)
                              .arg(aNumber - 1));
        return;
    }
    const QString previousHash = aSeries.HasPrevious ? aSeries.Previous.Hash : QString();
    const QString text = DocumentSignatureText(aDocument.InvoiceDate, aDocument.SystemEntryDate, aDocument.InvoiceNo,
                                               aDocument.GrossTotal, previousHash);
    if (VerifyDocumentSignature(*fPublicKey, text, aDocument.Hash))
        return;
    fFindings.Error(aDocument.SourceLine, aDocument.InvoiceNo,
                    aSeries.HasPrevious
                        ? QStringLiteral("the Hash does not verify with the public key: the document's date, entry "
                                         "time, number or GrossTotal, or the Hash of %1 before it, is not what "
                                         "was signed")
                              .arg(aSeries.Previous.InvoiceNo)
                        : QStringLiteral("the Hash does not verify with the public key: the document's date, entry "
                                         "time, number or GrossTotal is not what was signed"));
}
