// Writing the audit file from the model: the invoices as they are converted, the rest at the end.
#include "uSAFTPT_Controller.h"

#include "Exception.h"
#include "uSAFTPT_Spool.h"
#include "uSAFTPT_XmlWriter.h"
#include "uTK_Base.h"
#include "uTK_Mercalto.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Written by WriteDocument as the default namespace of the AuditFile element, with kSchemaInstance
// bound to the xsi prefix beside it.
const QString kNamespace = QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.04_01");
const QString kSchemaInstance = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
// AuditFile, SourceDocuments, SalesInvoices: the level the invoices of the spool stand at.
constexpr int kInvoiceDepth = 3;

// Writes aName with its children in a fixed order. Region is the one child left out when it is
// empty rather than written as an empty element, which is why ProcessCustomers gives every other
// address field a default but not Region.
void WriteAddress(kSaftXmlWriter& aWriter, std::string_view aName, const kAddress& aAddress)
{
    aWriter.Start(aName);
    aWriter.Element("AddressDetail", aAddress.AddressDetail);
    aWriter.Element("City", aAddress.City);
    aWriter.Element("PostalCode", aAddress.PostalCode);
    if (!aAddress.Region.isEmpty())
        aWriter.Element("Region", aAddress.Region);
    aWriter.Element("Country", aAddress.Country);
    aWriter.End();
}

// Five codes map to fixed descriptions. Any other value leaves the switch and throws, and because
// ProcessTaxTable calls this for each entry, one such entry aborts the whole Process.
QString TaxDescription(tkTaxTable_TaxPTCode aCode)
{
    switch (aCode) {
    case tc_Reduzida: return QStringLiteral("Taxa Reduzida");
    case tc_Intermedia: return QStringLiteral("Taxa Intermedia");
    case tc_Normal: return QStringLiteral("Taxa Normal");
    case tc_Isenta: return QStringLiteral("Isenta");
    case tc_Outros: return QStringLiteral("Outros");
    }
    throw Exception(QStringLiteral("Unable to decode TaxCode to string"));
}

// Changes only an empty value, and does so in place through the reference. Text that is present,
// even if it is only spaces, is kept as it is.
void DefaultToUnknown(QString& aValue)
{
    if (aValue.isEmpty())
        aValue = QStringLiteral("Desconhecido");
}
}

// aCount is the number of Next calls that make 100 percent. aReport is called only when the
// rounded percentage changes.
tkProgressCounter::tkProgressCounter(int aCount, std::function<void(int)> aReport)
    : fCount(aCount), fReport(std::move(aReport))
{
}

void tkProgressCounter::Next()
{
    ++fDone;
    // The product is taken in 128 bits so that fDone times 100 cannot overflow. With 3 items the
    // calls give 33, 67 and 100; with 1000 items only about every tenth call reports.
    int percent = int(RoundHalfEven(__int128(fDone) * 100, fCount));
    if (percent != fLastPercent) {
        fLastPercent = percent;
        fReport(percent);
    }
}

// Without a callback, every progress message is dropped silently.
void kSAFTPTController::Progress(tkProgressPhase aPhase, int aPercent, const QString& aMessage) const
{
    if (fOnProgress)
        fOnProgress(aPhase, aPercent, aMessage);
}

QString kSAFTPTController::FormatAmount(int aDecimals, Currency aValue)
{
    return aValue.ToFixed(aDecimals);
}

QString kSAFTPTController::FormatSaftDate(TDateTime aValue)
{
    return aValue.Format(QStringLiteral("yyyy-MM-dd"));
}

QString kSAFTPTController::FormatSaftDateTime(TDateTime aValue)
{
    return aValue.Format(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
}

QString kSAFTPTController::FormatFlag(bool aValue)
{
    // The file's indicators are written as 1 and 0, not as true and false.
    return aValue ? QStringLiteral("1") : QStringLiteral("0");
}

bool kSAFTPTController::Process(kBranch* aBranch, TDateTime aFromDate, TDateTime aToDate)
{
    Progress(pp_Processing, 0, QStringLiteral("Process is Starting..."));
    Progress(pp_Processing, 0,
             QStringLiteral("Selected date range is %1 to %2").arg(ShortDateText(aFromDate), ShortDateText(aToDate)));
    // This check comes before ReleaseOutput, so a call without a branch leaves the previous audit
    // file in place.
    if (!aBranch)
        throw Exception(QStringLiteral("You must select a store"));
    // From here on a failure leaves no document. fDocument is set again only after WriteDocument
    // finishes, so Save and Output never pick up a stale or half-written file.
    ReleaseOutput();
    fCurrentBranch = aBranch;
    fCurrentPeriodStart = aFromDate;
    fCurrentPeriodEnd = aToDate;

    // Both spools are made in this folder, which SpoolFolder chooses from the output target.
    const QString folder = SpoolFolder();
    // Said before a year of receipts is read for nothing.
    if (!QFileInfo(folder).isDir())
        throw Exception(QStringLiteral("Unable to write the file \"%1\": the folder %2 does not exist")
                            .arg(fOutputTarget, QDir::toNativeSeparators(folder)));
    tkSaftSpool invoices(folder);
    // Empty invoice elements are written self-closing here; Save's expansion later turns them into
    // start and end tags. The writer starts at kInvoiceDepth so its text fits where
    // ProcessSalesInvoices copies it in.
    kSaftXmlWriter invoiceWriter([&invoices](QByteArrayView aBytes) { invoices.Write(aBytes); }, ee_SelfClosing,
                                 kInvoiceDepth);
    // The load writes each invoice it converts; the writer is gone when Process leaves, however it leaves.
    struct tkLoadingInvoices
    {
        kSAFTPTController& fController;
        // Runs on both a normal return and an exception, so an AddInvoice call after Process never
        // writes through a pointer to the writer on this stack frame.
        ~tkLoadingInvoices()
        {
            fController.fInvoiceWriter = nullptr;
            fController.fInvoiceProgress.reset();
        }
    } loading{*this};
    fInvoiceWriter = &invoiceWriter;
    // While fInvoiceWriter is set, each AddInvoice call writes its invoice into the invoice spool,
    // in addition to any keeping of the invoice.
    LoadData();
    // Pushes what the writer still buffers into the spool, so the spool size read in
    // ProcessSalesInvoices covers the last invoice.
    invoiceWriter.Flush();

    auto document = std::make_unique<tkSaftSpool>(folder);
    WriteDocument(*document, invoices);
    fDocument = std::move(document);
    Progress(pp_Processing, 100, QStringLiteral("Process Complete"));
    return true;
}

// Every call counts the invoice and adds its debit and credit to the totals that
// ProcessSalesInvoices writes ahead of the invoices. Writing happens only while a writer is set.
// Unless fKeepInvoices is set, the invoice is destroyed when this method returns.
void kSAFTPTController::AddInvoice(std::unique_ptr<kInvoice> aInvoice)
{
    ++fNumberOfEntries;
    fTotalDebit += aInvoice->TotalDebit();
    fTotalCredit += aInvoice->TotalCredit();
    if (fInvoiceWriter) {
        if (fInvoiceProgress)
            fInvoiceProgress->Next();
        WriteInvoice(*fInvoiceWriter, *aInvoice);
    }
    if (fKeepInvoices)
        fSalesInvoices->Add(std::move(aInvoice));
}

// Picks, in this order: the folder of the target file, following a link, when that path is absent
// or a regular file (a target that is a folder falls through); then the folder of an sqlite
// database; then the working directory.
QString kSAFTPTController::SpoolFolder() const
{
    if (!fOutputTarget.isEmpty()) {
        // A link is replaced in the folder of the file it leads to: the spool waits there.
        const QFileInfo target(fOutputTarget);
        const QFileInfo file(target.isSymLink() ? target.symLinkTarget() : target.absoluteFilePath());
        if (!file.exists() || file.isFile())
            return file.absolutePath();
    }
    // The data source name is compared case-insensitively, so "SQLite" also matches.
    if (fProxy && fProxy->DataSource().compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0)
        return QFileInfo(fProxy->DbName()).absolutePath();
    return QDir::currentPath();
}

void kSAFTPTController::WriteDocument(tkSaftSpool& aDocument, tkSaftSpool& aInvoices)
{
    // This writer starts at depth zero with its default handling of empty elements, and everything
    // it produces goes into aDocument.
    kSaftXmlWriter writer([&aDocument](QByteArrayView aBytes) { aDocument.Write(aBytes); });
    writer.Declaration();
    writer.Start("AuditFile");
    writer.Attribute("xmlns", kNamespace);
    writer.Attribute("xmlns:xsi", kSchemaInstance);
    // Once a step returns false, the && skips the later steps, but every Start still gets its End,
    // so the document stays well-formed. Each step shown here returns true or throws.
    bool ok = ProcessHeader(writer);
    writer.Start("MasterFiles");
    ok = ok && ProcessCustomers(writer);
    ok = ok && ProcessProducts(writer);
    ok = ok && ProcessTaxTable(writer);
    writer.End();
    writer.Start("SourceDocuments");
    // aDocument is passed in as well because the invoices bypass the writer and are appended to
    // the spool directly.
    ok = ok && ProcessSalesInvoices(writer, aDocument, aInvoices);
    writer.End();
    writer.End();
    writer.Flush();
}

bool kSAFTPTController::ProcessHeader(kSaftXmlWriter& aWriter)
{
    // The company comes from the branch chosen in Process. A missing company stops the export
    // before the Header element starts.
    std::unique_ptr<kCompany> company = GetCompanyById(fCurrentBranch->Company());
    if (!company)
        throw Exception(QStringLiteral("Company not found"));
    aWriter.Start("Header");
    aWriter.Element("AuditFileVersion", u"1.04_01");
    aWriter.Element("CompanyID", company->VATId());
    aWriter.Element("TaxRegistrationNumber", company->TaxRegistrationNumber());
    aWriter.Element("TaxAccountingBasis", u"F");
    aWriter.Element("CompanyName", company->Name());
    aWriter.Element("BusinessName", company->BusinessName());
    WriteAddress(aWriter, "CompanyAddress", company->Address());
    // The fiscal year is taken from the period's end, so a period that crosses a year end reports
    // the later year.
    aWriter.Integer("FiscalYear", fCurrentPeriodEnd.Date().year());
    aWriter.Date("StartDate", fCurrentPeriodStart);
    aWriter.Date("EndDate", fCurrentPeriodEnd);
    aWriter.Element("CurrencyCode", u"EUR");
    aWriter.Date("DateCreated", TDateTime::Today());
    aWriter.Element("TaxEntity", u"Global");
    // These are fixed values, identical in every file this code writes.
    aWriter.Element("ProductCompanyTaxID", u"508124373");
    aWriter.Element("SoftwareCertificateNumber", u"6083");
    aWriter.Element("ProductID", u"Tillary VKD/Norvane srl");
    aWriter.Element("ProductVersion", u"1.1");
    aWriter.End();
    return true;
}

bool kSAFTPTController::ProcessCustomers(kSaftXmlWriter& aWriter)
{
    // Progress climbs toward 100 across the customers, with one report per change of whole
    // percent.
    tkProgressCounter progress(fCustomers->Count(), [this](int aPercent) {
        Progress(pp_Processing, aPercent, QStringLiteral("Processing Customers"));
    });
    for (const auto& customer : *fCustomers) {
        progress.Next();
        // The defaults are written back into the customer object, so the model keeps
        // "Desconhecido" after the export. The address is taken by reference for the same reason.
        QString id = customer->CustomerId(), name = customer->CompanyName();
        DefaultToUnknown(id);
        DefaultToUnknown(name);
        customer->SetCustomerId(id);
        customer->SetCompanyName(name);
        kAddress& address = customer->BillingAddress();
        DefaultToUnknown(address.AddressDetail);
        DefaultToUnknown(address.City);
        DefaultToUnknown(address.PostalCode);
        DefaultToUnknown(address.Country);

        aWriter.Start("Customer");
        aWriter.Element("CustomerID", customer->CustomerId());
        aWriter.Element("AccountID", customer->AccountId());
        aWriter.Element("CustomerTaxID", customer->CustomerTaxId());
        aWriter.Element("CompanyName", customer->CompanyName());
        WriteAddress(aWriter, "BillingAddress", address);
        aWriter.Flag("SelfBillingIndicator", customer->SelfBillingIndicator());
        aWriter.End();
    }
    return true;
}

bool kSAFTPTController::ProcessProducts(kSaftXmlWriter& aWriter)
{
    tkProgressCounter progress(fProducts->Count(), [this](int aPercent) {
        Progress(pp_Processing, aPercent, QStringLiteral("Processing Products"));
    });
    // Uses the same per-item progress pattern as the customers; no default values are filled in
    // here.
    for (const auto& product : *fProducts) {
        progress.Next();
        aWriter.Start("Product");
        aWriter.Element("ProductType", product->ProductTypeToString());
        aWriter.Element("ProductCode", product->ProductCode());
        aWriter.Element("ProductDescription", product->ProductDescription());
        aWriter.Element("ProductNumberCode", product->ProductNumberCode());
        aWriter.End();
    }
    return true;
}

bool kSAFTPTController::ProcessTaxTable(kSaftXmlWriter& aWriter)
{
    // The file may leave the table out but may not hold it empty: a period without documents has none.
    if (fTaxTable->Count() == 0)
        return true;
    aWriter.Start("TaxTable");
    for (const auto& entry : *fTaxTable) {
        aWriter.Start("TaxTableEntry");
        aWriter.Element("TaxType", entry->TaxTypeTostring());
        aWriter.Element("TaxCountryRegion", entry->TaxCountryRegion());
        aWriter.Element("TaxCode", entry->TaxPTCodeTostring());
        aWriter.Element("Description", TaxDescription(entry->TaxPTCode()));
        // The percentage has 2 decimals and the amount 4. An entry whose TaxAmount is zero gets no
        // TaxAmount element.
        aWriter.Amount("TaxPercentage", 2, entry->TaxPercentage());
        if (entry->TaxAmount() != Currency())
            aWriter.Amount("TaxAmount", 4, entry->TaxAmount());
        aWriter.End();
    }
    aWriter.End();
    return true;
}

// The three totals come from AddInvoice's running sums and must precede the invoices, which is why
// the invoices were spooled rather than written in place.
bool kSAFTPTController::ProcessSalesInvoices(kSaftXmlWriter& aWriter, tkSaftSpool& aDocument, tkSaftSpool& aInvoices)
{
    aWriter.Start("SalesInvoices");
    aWriter.Integer("NumberOfEntries", fNumberOfEntries);
    aWriter.Amount("TotalDebit", 2, fTotalDebit);
    aWriter.Amount("TotalCredit", 2, fTotalCredit);
    // The invoices were written as they were converted: the system copies them in behind what the writer
    // holds, with the progress each percentage of them made when it was written. What is copied is given
    // back at once: the system need neither hold nor write out the invoices twice.
    aWriter.Flush();
    // copied is the spool offset up to which invoices have been moved. copyIn appends the range
    // from copied to aTo, then frees it. Example: marks at offsets 1000 (10%) and 2500 (20%) with
    // a 4000-byte spool copy 0–1000, report 10, copy 1000–2500, report 20, and the last copy takes
    // 2500–4000. With no marks, one copy takes everything.
    qint64 copied = 0;
    const auto copyIn = [&](qint64 aTo) {
        aDocument.Append(aInvoices, copied, aTo);
        aInvoices.Release(copied, aTo);
        copied = aTo;
    };
    for (const tkProgressMark& mark : fInvoiceMarks) {
        copyIn(mark.Offset);
        Progress(pp_Processing, mark.Percent, QStringLiteral("Processing Sales Invoices"));
    }
    copyIn(aInvoices.Size());
    // Closes SalesInvoices after the copied text. Because the invoice bytes went around the
    // writer, the writer's own nesting still stands at SalesInvoices.
    aWriter.End();
    return true;
}

// The children follow one fixed order, with DocumentStatus and SpecialRegimes as nested groups.
// Each line is told whether the document is a credit note.
void kSAFTPTController::WriteInvoice(kSaftXmlWriter& aWriter, const kInvoice& aInvoice) const
{
    aWriter.Start("Invoice");
    aWriter.Element("InvoiceNo", aInvoice.InvoiceNo());
    aWriter.Element("ATCUD", aInvoice.ATCUD());
    aWriter.Start("DocumentStatus");
    aWriter.Element("InvoiceStatus", aInvoice.DocumentStatusToString());
    aWriter.DateTime("InvoiceStatusDate", aInvoice.InvoiceStatusDate());
    aWriter.Element("SourceID", aInvoice.StatusSourceId());
    aWriter.Element("SourceBilling", aInvoice.SourceBillingToString());
    aWriter.End();
    aWriter.Element("Hash", aInvoice.Hash());
    aWriter.Element("HashControl", aInvoice.HashControl());
    aWriter.Date("InvoiceDate", aInvoice.InvoiceDate());
    aWriter.Element("InvoiceType", aInvoice.InvoiceTypeToString());
    aWriter.Start("SpecialRegimes");
    aWriter.Flag("SelfBillingIndicator", aInvoice.SelfBillingIndicator());
    aWriter.Flag("CashVATSchemeIndicator", aInvoice.CashVATSchemeIndicator());
    aWriter.Flag("ThirdPartiesBillingIndicator", aInvoice.ThirdPartiesBillingIndicator());
    aWriter.End();
    aWriter.Element("SourceID", aInvoice.SourceId());
    aWriter.DateTime("SystemEntryDate", aInvoice.SystemEntryDate());
    aWriter.Element("CustomerID", aInvoice.CustomerId());

    // Only this type changes the side on which a zero line is booked.
    const bool creditNote = aInvoice.InvoiceType() == it_NotaDeCredito;
    for (const auto& line : aInvoice.Lines())
        WriteInvoiceLine(aWriter, *line, creditNote);
    WriteDocumentTotals(aWriter, aInvoice);
    aWriter.End();
}

void kSAFTPTController::WriteInvoiceLine(kSaftXmlWriter& aWriter, const kInvoiceLine& aLine, bool aCreditNote) const
{
    aWriter.Start("Line");
    aWriter.Integer("LineNumber", aLine.LineNumber());
    aWriter.Element("ProductCode", aLine.ProductCode());
    aWriter.Element("ProductDescription", aLine.ProductDescription());
    aWriter.Amount("Quantity", 2, aLine.Quantity());
    aWriter.Element("UnitOfMeasure", aLine.UnitOfMeasure());
    aWriter.Amount("UnitPrice", 4, aLine.UnitPrice());
    aWriter.Date("TaxPointDate", aLine.TaxPointDate());
    // A reference is written only for lines that name a reference invoice, and it always carries
    // the same returned-goods reason.
    if (!aLine.ReferenceInvoiceNumber().isEmpty()) {
        aWriter.Start("References");
        aWriter.Element("Reference", aLine.ReferenceInvoiceNumber());
        aWriter.Element("Reason", u"Mercadorias Devolvidas");
        aWriter.End();
    }
    aWriter.Element("Description", aLine.Description());
    // Example: a line with both amounts zero writes a zero DebitAmount in a credit note and a zero
    // CreditAmount otherwise. A line with both amounts non-zero writes both.
    const bool debit = aLine.DebitAmount() != Currency();
    const bool credit = aLine.CreditAmount() != Currency();
    // The file must carry one of the two amounts: a line worth nothing shows its zero on the
    // side its document type books it.
    if (debit || (!credit && aCreditNote))
        aWriter.Amount("DebitAmount", 4, aLine.DebitAmount());
    if (credit || (!debit && !aCreditNote))
        aWriter.Amount("CreditAmount", 4, aLine.CreditAmount());
    aWriter.Start("Tax");
    aWriter.Element("TaxType", aLine.TaxTypeTostring());
    aWriter.Element("TaxCountryRegion", aLine.TaxCountryRegion());
    // A line of a model filled elsewhere may name no entry: its own code then.
    const kTaxTableEntry* entry = fTaxTable->GetByCode(aLine.TaxCode());
    aWriter.Element("TaxCode", kTaxTableEntry::TaxPTCodeTostring(entry ? entry->TaxPTCode() : aLine.TaxPTCode()));
    aWriter.Amount("TaxPercentage", 2, aLine.TaxPercentage());
    if (aLine.TaxAmount() != Currency())
        aWriter.Amount("TaxAmount", 4, aLine.TaxAmount());
    aWriter.End();
    if (!aLine.TaxExemptionReason().isEmpty())
        aWriter.Element("TaxExemptionReason", aLine.TaxExemptionReason());
    if (!aLine.TaxExemptionCode().isEmpty())
        aWriter.Element("TaxExemptionCode", aLine.TaxExemptionCode());
    // A markup makes the amount negative, which the file cannot hold: only discounts are written.
    if (aLine.SettlementAmount() > Currency())
        aWriter.Amount("SettlementAmount", 4, aLine.SettlementAmount());
    aWriter.End();
}

// The gross total has 2 decimals, while tax and net have 4. Payments are listed only for
// it_FaturaRecibo documents, so any other type writes none even when it has payments.
void kSAFTPTController::WriteDocumentTotals(kSaftXmlWriter& aWriter, const kInvoice& aInvoice) const
{
    aWriter.Start("DocumentTotals");
    aWriter.Amount("TaxPayable", 4, aInvoice.TaxPayable());
    aWriter.Amount("NetTotal", 4, aInvoice.NetTotal());
    aWriter.Amount("GrossTotal", 2, aInvoice.GrossTotal());
    if (aInvoice.InvoiceType() == it_FaturaRecibo) {
        for (const auto& payment : aInvoice.Payments()) {
            aWriter.Start("Payment");
            aWriter.Element("PaymentMechanism", payment->PaymentMechanismToString());
            aWriter.Amount("PaymentAmount", 2, payment->PaymentAmount());
            aWriter.Date("PaymentDate", payment->PaymentDate());
            aWriter.End();
        }
    }
    aWriter.End();
}
