/*
 * Collects the master files' keys in sets and checks each sales document as the reader hands it
 * over. It counts the documents and adds up the lines' debit and credit amounts. Finish then
 * compares these against the SalesInvoices totals written in the file. A document's references are
 * looked up in the sets as they stand when the document arrives, so master records read after it
 * are not seen. All problems go to the shared kFindings, and series checks are passed on to
 * kSeriesChecks.
 */
#include "uSAFTCheck_Checks.h"

#include "uSAFTCheck_Findings.h"
#include "uSAFTCheck_Rules.h"

namespace {
const QString kVersion = QStringLiteral("1.04_01");

QString TaxCodeKey(const tkTaxKey& aKey)
{
    // Joins the three parts with "|". For example, IVA, PT and NOR give "IVA|PT|NOR".
    return aKey.TaxType + u'|' + aKey.TaxCountryRegion + u'|' + aKey.TaxCode;
}

QString TaxEntryKey(const tkTaxKey& aKey)
{
    // An entry without a percentage ends in a bare "|", so it never matches an entry that has one.
    return TaxCodeKey(aKey) + u'|' + (aKey.TaxPercentage ? aKey.TaxPercentage->ToString() : QString());
}
}

kAuditFileChecks::kAuditFileChecks(kFindings& aFindings, const TRsaSha1Key* aPublicKey)
    : fFindings(aFindings), fSeries(aFindings, aPublicKey)
{
}

void kAuditFileChecks::CheckAuditFileVersion(qint64 aLine, const QString& aVersion)
{
    if (aVersion != kVersion)
        fFindings.Error(
            aLine, {},
            QStringLiteral("AuditFileVersion is \"%1\"; this check knows version %2 only").arg(aVersion, kVersion));
}

void kAuditFileChecks::AddKey(QSet<QString>& aKeys, qint64 aLine, const QString& aWhat, const QString& aKey)
{
    // Each repeat after the first is reported again; inserting a key that is already there changes
    // nothing.
    if (aKeys.contains(aKey))
        fFindings.Error(aLine, {}, QStringLiteral("%1 %2 appears more than once in MasterFiles").arg(aWhat, aKey));
    aKeys.insert(aKey);
}

void kAuditFileChecks::AddCustomer(qint64 aLine, const QString& aCustomerID)
{
    AddKey(fCustomers, aLine, QStringLiteral("CustomerID"), aCustomerID);
}

void kAuditFileChecks::AddSupplier(qint64 aLine, const QString& aSupplierID)
{
    AddKey(fSuppliers, aLine, QStringLiteral("SupplierID"), aSupplierID);
}

void kAuditFileChecks::AddProduct(qint64 aLine, const QString& aProductCode)
{
    AddKey(fProducts, aLine, QStringLiteral("ProductCode"), aProductCode);
}

void kAuditFileChecks::AddTaxEntry(qint64 aLine, const tkTaxKey& aEntry)
{
    if (fTaxEntries.contains(TaxEntryKey(aEntry)))
        fFindings.Error(aLine, {},
                        QStringLiteral("TaxTableEntry %1 appears more than once in MasterFiles").arg(aEntry.Text()));
    fTaxEntries.insert(TaxEntryKey(aEntry));
    // The key without the percentage is kept as well, so a line with no TaxPercentage matches any
    // entry of its type, region and code.
    fTaxCodes.insert(TaxCodeKey(aEntry));
}

void kAuditFileChecks::AddAccount(const tkCheckedAccount& aAccount)
{
    AddKey(fAccounts, aAccount.SourceLine, QStringLiteral("AccountID"), aAccount.AccountID);
    CheckAccountAssertions(aAccount, fFindings);
}

void kAuditFileChecks::SetSalesTotals(qint64 aLine, const QString& aNumberOfEntries, const QString& aTotalDebit,
                                      const QString& aTotalCredit)
{
    // Only the texts are stored; they are parsed and compared in Finish. When called again, the
    // last call wins.
    fHasSalesTotals = true;
    fSalesTotalsLine = aLine;
    fNumberOfEntries = aNumberOfEntries;
    fWrittenDebit = aTotalDebit;
    fWrittenCredit = aTotalCredit;
}

void kAuditFileChecks::AddInvoice(const tkCheckedInvoice& aInvoice)
{
    // Every document is counted, cancelled and invoiced ones included, because NumberOfEntries is
    // compared with this count.
    ++fDocuments;
    for (const tkCheckedLine& line : aInvoice.Lines)
        CheckLineAssertions(aInvoice, line, fFindings);
    CheckDocumentArithmetic(aInvoice, fFindings);
    CheckReferences(aInvoice);
    CheckATCUD(aInvoice);
    fSeries.Add(aInvoice);
    // Cancelled and invoiced documents do not count in the file's totals.
    if (aInvoice.InvoiceStatus == u"A" || aInvoice.InvoiceStatus == u"F")
        return;
    for (const tkCheckedLine& line : aInvoice.Lines) {
        // A line with no debit or credit amount adds zero.
        fTotalDebit += line.DebitAmount.value_or(Currency());
        fTotalCredit += line.CreditAmount.value_or(Currency());
    }
}

void kAuditFileChecks::CheckReferences(const tkCheckedInvoice& aInvoice)
{
    if (!fCustomers.contains(aInvoice.CustomerID))
        fFindings.Error(
            aInvoice.SourceLine, aInvoice.InvoiceNo,
            QStringLiteral("CustomerID %1 is not among the customers of MasterFiles").arg(aInvoice.CustomerID));
    for (const tkCheckedLine& line : aInvoice.Lines) {
        if (!fProducts.contains(line.ProductCode))
            fFindings.Error(line.SourceLine, aInvoice.InvoiceNo,
                            QStringLiteral("line %1: ProductCode %2 is not among the products of MasterFiles")
                                .arg(line.LineNumber, line.ProductCode));
        const tkTaxKey tax{line.TaxType, line.TaxCountryRegion, line.TaxCode, line.TaxPercentage};
        // A line with a percentage must match an entry exactly; one without only needs its tax
        // code to exist.
        const bool found =
            line.TaxPercentage ? fTaxEntries.contains(TaxEntryKey(tax)) : fTaxCodes.contains(TaxCodeKey(tax));
        if (!found)
            fFindings.Error(line.SourceLine, aInvoice.InvoiceNo,
                            QStringLiteral("line %1: the tax %2 has no entry in the TaxTable of MasterFiles")
                                .arg(line.LineNumber, tax.Text()));
    }
}

void kAuditFileChecks::CheckATCUD(const tkCheckedInvoice& aInvoice)
{
    QString series;
    qint64 number = 0;
    // An InvoiceNo that SplitInvoiceNo cannot split gets no ATCUD check here.
    if (!SplitInvoiceNo(aInvoice.InvoiceNo, series, number))
        return;
    const QString ending = QStringLiteral("-%1").arg(number);
    // For a number 12, the ATCUD must end in "-12" with at least one character before it. For
    // example, "X-12" passes, while "-12" and "X-112" fail. The text before the ending is not
    // compared with anything.
    if (!aInvoice.ATCUD.endsWith(ending) || aInvoice.ATCUD.size() == ending.size())
        fFindings.Error(aInvoice.SourceLine, aInvoice.InvoiceNo,
                        QStringLiteral("ATCUD \"%1\" is not the series' validation code followed by \"%2\"")
                            .arg(aInvoice.ATCUD, ending));
}

void kAuditFileChecks::CheckFileTotal(const QString& aWhat, const QString& aWritten, Currency aComputed)
{
    const std::optional<Currency> written = ParseAmount(aWritten);
    // A written total that does not parse is not reported here. Totals are compared at two
    // decimals.
    if (written && !AgreeAtTwoDecimals(*written, aComputed))
        fFindings.Error(fSalesTotalsLine, {},
                        QStringLiteral("SalesInvoices %1 %2 is not the sum over the documents that count (neither "
                                       "cancelled nor invoiced), %3")
                            .arg(aWhat, aWritten, aComputed.ToFixed(2)));
}

void kAuditFileChecks::Finish()
{
    // The series are finished first, so their findings are made even when the file has no
    // SalesInvoices totals.
    fSeries.Finish();
    if (!fHasSalesTotals)
        return;
    // The comparison is on text after trimming, so " 12 " matches 12 documents but "012" does not.
    if (fNumberOfEntries.trimmed() != QString::number(fDocuments))
        fFindings.Error(fSalesTotalsLine, {},
                        QStringLiteral("SalesInvoices NumberOfEntries %1 is not the number of documents, %2")
                            .arg(fNumberOfEntries)
                            .arg(fDocuments));
    CheckFileTotal(QStringLiteral("TotalDebit"), fWrittenDebit, fTotalDebit);
    CheckFileTotal(QStringLiteral("TotalCredit"), fWrittenCredit, fTotalCredit);
}
