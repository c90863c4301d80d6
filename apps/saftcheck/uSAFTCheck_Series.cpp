#include "uSAFTCheck_Series.h"

#include "uSAFTCheck_Findings.h"
#include "uSAFTPT_Signature.h"

#include <QDataStream>
#include <algorithm>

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
    : fFindings(aFindings), fPublicKey(aPublicKey), fPutAside(QStringLiteral("the documents listed out of their "
                                                                             "series' order"))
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
    const tDocument document{
        aInvoice.SourceLine,     aInvoice.InvoiceNo, aInvoice.InvoiceDate,   aInvoice.SystemEntryDate,
        aInvoice.GrossTotalText, aInvoice.Hash,      aInvoice.SourceBilling, ++fListed};
    if (series.HeldBack.count(number) || (series.Started && number < series.Next)) {
        ReportPassed(series, number, document);
        return;
    }
    series.HeldBack.emplace(number, document);
    if (series.Runs.empty())
        Release(series, false);
    if (series.HeldBack.size() <= kMaxHeldBack)
        return;
    if (series.Runs.empty() && RunsOnInOrder(series))
        SkipGap(series);
    else
        PutAside(series);
}

void kSeriesChecks::Finish()
{
    for (tSeries& series : fSeries) {
        if (series.Runs.empty()) {
            Release(series, true);
            continue;
        }
        PutAside(series);
        fPutAside.Merge(series.Runs, [&](qint64 aNumber, const QByteArray& aRecord) {
            CheckInOrder(series, aNumber, FromRecord(aRecord));
        });
    }
}

QByteArray kSeriesChecks::Record(const tDocument& aDocument)
{
    QByteArray record;
    QDataStream(&record, QIODevice::WriteOnly)
        << aDocument.SourceLine << aDocument.InvoiceNo << aDocument.InvoiceDate << aDocument.SystemEntryDate
        << aDocument.GrossTotal << aDocument.Hash << aDocument.SourceBilling;
    return record;
}

kSeriesChecks::tDocument kSeriesChecks::FromRecord(const QByteArray& aRecord)
{
    tDocument document;
    QDataStream(aRecord) >> document.SourceLine >> document.InvoiceNo >> document.InvoiceDate
        >> document.SystemEntryDate >> document.GrossTotal >> document.Hash >> document.SourceBilling;
    return document;
}

// A document whose number the series has passed, or holds already: a repeat, or one of a gap that is listed
// too far from its place to be checked.
void kSeriesChecks::ReportPassed(const tSeries& aSeries, qint64 aNumber, const tDocument& aDocument)
{
    const auto after = aSeries.Gaps.upper_bound(aNumber);
    const bool inGap = after != aSeries.Gaps.begin() && std::prev(after)->second >= aNumber;
    fFindings.Error(aDocument.SourceLine, aDocument.InvoiceNo,
                    inGap ? QStringLiteral("listed too far from its place in the series to be checked")
                          : QStringLiteral("the number appears more than once in the series"));
}

// True when what the series holds back has no hole and was listed in number order: the series is listed in
// order, and what it waits for is missing.
bool kSeriesChecks::RunsOnInOrder(const tSeries& aSeries)
{
    const auto& held = aSeries.HeldBack;
    const auto listedLater = [](const auto& aOne, const auto& aNext) {
        return aOne.second.Listed > aNext.second.Listed;
    };
    return held.rbegin()->first - held.begin()->first + 1 == qint64(held.size())
           && std::adjacent_find(held.begin(), held.end(), listedLater) == held.end();
}

// Checks the held-back documents that continue the series: from its first number, or from the one after the
// last checked. With aAll, once the whole file is read, every one of them.
void kSeriesChecks::Release(tSeries& aSeries, bool aAll)
{
    while (!aSeries.HeldBack.empty()) {
        const auto first = aSeries.HeldBack.begin();
        if (first->first != (aSeries.Started ? aSeries.Next : 1) && !aAll)
            return;
        CheckInOrder(aSeries, first->first, first->second);
        aSeries.HeldBack.erase(first);
    }
}

// A series listed in number order that waits that long for a number has a gap there, or starts past its first
// number: it goes on from the lowest held back. A document of the gap listed later is too far from its place
// to be checked.
void kSeriesChecks::SkipGap(tSeries& aSeries)
{
    const auto first = aSeries.HeldBack.begin();
    aSeries.Gaps.emplace(aSeries.Started ? aSeries.Next : 1, first->first - 1);
    CheckInOrder(aSeries, first->first, first->second);
    aSeries.HeldBack.erase(first);
    Release(aSeries, false);
}

// A series listed in any other order moves what it holds back in memory, in number order, to temporary space.
// From then on the series waits for the whole file: what comes later is put aside too, and the runs come back
// merged by Finish.
void kSeriesChecks::PutAside(tSeries& aSeries)
{
    if (aSeries.HeldBack.empty())
        return;
    std::vector<kSortedRuns::tkRecord> records;
    records.reserve(aSeries.HeldBack.size());
    for (const auto& [number, document] : aSeries.HeldBack)
        records.emplace_back(number, Record(document));
    aSeries.Runs.push_back(fPutAside.Add(records));
    aSeries.HeldBack.clear();
}

// The document that comes next in number order: the series starts with it, or goes on after a gap.
void kSeriesChecks::CheckInOrder(tSeries& aSeries, qint64 aNumber, const tDocument& aDocument)
{
    if (!aSeries.Started) {
        aSeries.Started = true;
        aSeries.Next = aNumber;
    }
    if (aNumber < aSeries.Next) {
        ReportPassed(aSeries, aNumber, aDocument);
        return;
    }
    if (aNumber > aSeries.Next) {
        const qint64 to = aNumber - 1;
        const QString missing = aSeries.Next == to
                                    ? QStringLiteral("%1/%2 is").arg(aSeries.Name).arg(to)
                                    : QStringLiteral("%1/%2 to %1/%3 are").arg(aSeries.Name).arg(aSeries.Next).arg(to);
        fFindings.Error(aDocument.SourceLine, aDocument.InvoiceNo,
                        QStringLiteral("gap in the series: %1 missing").arg(missing));
    }
    Check(aSeries, aNumber, aDocument);
    aSeries.Next = aNumber + 1;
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
