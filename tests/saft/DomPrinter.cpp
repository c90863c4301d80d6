/*
 * Builds a pugixml DOM of a whole SAF-T PT audit file from the controller's model, then prints it
 * as indented lines so tests can compare text and bytes against the streaming export. DomOfModel
 * fills the document top-down through the Add helpers: the header, the master files (customers,
 * products, tax table), then the sales invoices with their lines, totals and payments.
 * WriteIndentedXml walks the finished document with the recursive WriteElement, which reuses one
 * line buffer and hands each finished line to a callback. DomOutput, DomSavedFile and
 * DomOutputFile differ only in what that callback does with each line: how lines are joined,
 * whether empty elements are expanded, and how the result goes through Cp1252.
 */
#include "DomPrinter.h"

#include "Cp1252.h"
#include "uTK_Base.h"

#include <cstring>

namespace {
const char* const kNamespace = "urn:OECD:StandardAuditFile-Tax:PT_1.04_01";
const char* const kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

using Fmt = kSAFTPTController;

// A pcdata child is added only when the text left after XmlText is non-empty, so an element with
// empty text has no children and WriteElement prints it self-closing. The new node is returned so
// callers can nest further elements under it.
pugi::xml_node Add(pugi::xml_node aParent, const char* aName, const QString& aText = {})
{
    pugi::xml_node node = aParent.append_child(aName);
    const QString text = XmlText(aText);
    if (!text.isEmpty())
        node.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
    return node;
}

// Region is the only part left out when empty. Empty AddressDetail, City, PostalCode or Country
// values still produce (empty) elements, so those four always appear, in this order.
void AddAddress(pugi::xml_node aParent, const char* aName, const kAddress& aAddress)
{
    pugi::xml_node node = Add(aParent, aName);
    Add(node, "AddressDetail", aAddress.AddressDetail);
    Add(node, "City", aAddress.City);
    Add(node, "PostalCode", aAddress.PostalCode);
    if (!aAddress.Region.isEmpty())
        Add(node, "Region", aAddress.Region);
    Add(node, "Country", aAddress.Country);
}

// The code is used directly as an index into the array, so a code whose value is 2 gives "Taxa
// Normal".
QString TaxDescription(tkTaxTable_TaxPTCode aCode)
{
    const char* texts[] = {"Taxa Reduzida", "Taxa Intermedia", "Taxa Normal", "Isenta", "Outros"};
    return QString::fromLatin1(texts[aCode]);
}

void AddHeader(pugi::xml_node aNode, const kCompany& aCompany, TDateTime aStart, TDateTime aEnd)
{
    pugi::xml_node header = Add(aNode, "Header");
    Add(header, "AuditFileVersion", QStringLiteral("1.04_01"));
    Add(header, "CompanyID", aCompany.VATId());
    Add(header, "TaxRegistrationNumber", aCompany.TaxRegistrationNumber());
    Add(header, "TaxAccountingBasis", QStringLiteral("F"));
    Add(header, "CompanyName", aCompany.Name());
    Add(header, "BusinessName", aCompany.BusinessName());
    AddAddress(header, "CompanyAddress", aCompany.Address());
    // FiscalYear is taken from the period end, so a period that crosses a year boundary reports
    // the later year. DateCreated uses today's date, so this element changes with the day the test
    // runs.
    Add(header, "FiscalYear", QString::number(aEnd.Date().year()));
    Add(header, "StartDate", Fmt::FormatSaftDate(aStart));
    Add(header, "EndDate", Fmt::FormatSaftDate(aEnd));
    Add(header, "CurrencyCode", QStringLiteral("EUR"));
    Add(header, "DateCreated", Fmt::FormatSaftDate(TDateTime::Today()));
    Add(header, "TaxEntity", QStringLiteral("Global"));
    Add(header, "ProductCompanyTaxID", QStringLiteral("508124373"));
    Add(header, "SoftwareCertificateNumber", QStringLiteral("6083"));
    Add(header, "ProductID", QStringLiteral("Tillary VKD/Norvane srl"));
    Add(header, "ProductVersion", QStringLiteral("1.1"));
}

void AddMasterFiles(pugi::xml_node aMaster, const kSAFTPTController& aController)
{
    for (const auto& customer : aController.Customers()) {
        pugi::xml_node node = Add(aMaster, "Customer");
        Add(node, "CustomerID", customer->CustomerId());
        Add(node, "AccountID", customer->AccountId());
        Add(node, "CustomerTaxID", customer->CustomerTaxId());
        Add(node, "CompanyName", customer->CompanyName());
        AddAddress(node, "BillingAddress", customer->BillingAddress());
        Add(node, "SelfBillingIndicator", Fmt::FormatFlag(customer->SelfBillingIndicator()));
    }
    for (const auto& product : aController.Products()) {
        pugi::xml_node node = Add(aMaster, "Product");
        Add(node, "ProductType", product->ProductTypeToString());
        Add(node, "ProductCode", product->ProductCode());
        Add(node, "ProductDescription", product->ProductDescription());
        Add(node, "ProductNumberCode", product->ProductNumberCode());
    }
    // Customers and products are written for every entry, even if there are none. The TaxTable
    // element itself is omitted entirely when the table is empty, rather than written with no
    // entries.
    if (aController.TaxTable().Count() == 0)
        return;
    pugi::xml_node table = Add(aMaster, "TaxTable");
    for (const auto& entry : aController.TaxTable()) {
        pugi::xml_node node = Add(table, "TaxTableEntry");
        Add(node, "TaxType", entry->TaxTypeTostring());
        Add(node, "TaxCountryRegion", entry->TaxCountryRegion());
        Add(node, "TaxCode", entry->TaxPTCodeTostring());
        Add(node, "Description", TaxDescription(entry->TaxPTCode()));
        Add(node, "TaxPercentage", Fmt::FormatAmount(2, entry->TaxPercentage()));
        // TaxAmount is written with four decimals, and only when it differs from a default
        // Currency. A zero amount therefore leaves the element out instead of printing zero.
        if (entry->TaxAmount() != Currency())
            Add(node, "TaxAmount", Fmt::FormatAmount(4, entry->TaxAmount()));
    }
}

// aCreditNote decides which amount a line with neither amount receives. With both amounts zero, a
// credit note gets only DebitAmount and any other invoice gets only CreditAmount. A line with only
// a debit gets only DebitAmount. A line with both amounts nonzero gets both elements.
void AddLine(pugi::xml_node aInvoice, const kInvoiceLine& aLine, bool aCreditNote, const kTaxTable& aTaxTable)
{
    pugi::xml_node l = Add(aInvoice, "Line");
    Add(l, "LineNumber", QString::number(aLine.LineNumber()));
    Add(l, "ProductCode", aLine.ProductCode());
    Add(l, "ProductDescription", aLine.ProductDescription());
    Add(l, "Quantity", Fmt::FormatAmount(2, aLine.Quantity()));
    Add(l, "UnitOfMeasure", aLine.UnitOfMeasure());
    Add(l, "UnitPrice", Fmt::FormatAmount(4, aLine.UnitPrice()));
    Add(l, "TaxPointDate", Fmt::FormatSaftDate(aLine.TaxPointDate()));
    // A References block is added only when the line names an invoice it refers to, and its reason
    // is always the fixed text.
    if (!aLine.ReferenceInvoiceNumber().isEmpty()) {
        pugi::xml_node refs = Add(l, "References");
        Add(refs, "Reference", aLine.ReferenceInvoiceNumber());
        Add(refs, "Reason", QStringLiteral("Mercadorias Devolvidas"));
    }
    Add(l, "Description", aLine.Description());
    const bool debit = aLine.DebitAmount() != Currency();
    const bool credit = aLine.CreditAmount() != Currency();
    if (debit || (!credit && aCreditNote))
        Add(l, "DebitAmount", Fmt::FormatAmount(4, aLine.DebitAmount()));
    if (credit || (!debit && !aCreditNote))
        Add(l, "CreditAmount", Fmt::FormatAmount(4, aLine.CreditAmount()));
    pugi::xml_node tax = Add(l, "Tax");
    Add(tax, "TaxType", aLine.TaxTypeTostring());
    Add(tax, "TaxCountryRegion", aLine.TaxCountryRegion());
    // The printed tax code comes from the tax-table entry found by the line's TaxCode. When no
    // entry matches, the line's own TaxPTCode is used instead.
    const kTaxTableEntry* entry = aTaxTable.GetByCode(aLine.TaxCode());
    Add(tax, "TaxCode", kTaxTableEntry::TaxPTCodeTostring(entry ? entry->TaxPTCode() : aLine.TaxPTCode()));
    Add(tax, "TaxPercentage", Fmt::FormatAmount(2, aLine.TaxPercentage()));
    if (aLine.TaxAmount() != Currency())
        Add(tax, "TaxAmount", Fmt::FormatAmount(4, aLine.TaxAmount()));
    if (!aLine.TaxExemptionReason().isEmpty())
        Add(l, "TaxExemptionReason", aLine.TaxExemptionReason());
    if (!aLine.TaxExemptionCode().isEmpty())
        Add(l, "TaxExemptionCode", aLine.TaxExemptionCode());
    // SettlementAmount is written only when it is strictly greater than zero; zero and negative
    // amounts are left out.
    if (aLine.SettlementAmount() > Currency())
        Add(l, "SettlementAmount", Fmt::FormatAmount(4, aLine.SettlementAmount()));
}

// Lines are written in list order, and each is told whether the invoice is a credit note. In
// DocumentTotals, TaxPayable and NetTotal get four decimals and GrossTotal gets two. Payments are
// added, inside DocumentTotals after GrossTotal, only for it_FaturaRecibo invoices.
void AddInvoice(pugi::xml_node aSales, const kInvoice& aInvoice, const kTaxTable& aTaxTable)
{
    pugi::xml_node node = Add(aSales, "Invoice");
    Add(node, "InvoiceNo", aInvoice.InvoiceNo());
    Add(node, "ATCUD", aInvoice.ATCUD());
    pugi::xml_node status = Add(node, "DocumentStatus");
    Add(status, "InvoiceStatus", aInvoice.DocumentStatusToString());
    Add(status, "InvoiceStatusDate", Fmt::FormatSaftDateTime(aInvoice.InvoiceStatusDate()));
    Add(status, "SourceID", aInvoice.StatusSourceId());
    Add(status, "SourceBilling", aInvoice.SourceBillingToString());
    Add(node, "Hash", aInvoice.Hash());
    Add(node, "HashControl", aInvoice.HashControl());
    Add(node, "InvoiceDate", Fmt::FormatSaftDate(aInvoice.InvoiceDate()));
    Add(node, "InvoiceType", aInvoice.InvoiceTypeToString());
    pugi::xml_node regimes = Add(node, "SpecialRegimes");
    Add(regimes, "SelfBillingIndicator", Fmt::FormatFlag(aInvoice.SelfBillingIndicator()));
    Add(regimes, "CashVATSchemeIndicator", Fmt::FormatFlag(aInvoice.CashVATSchemeIndicator()));
    Add(regimes, "ThirdPartiesBillingIndicator", Fmt::FormatFlag(aInvoice.ThirdPartiesBillingIndicator()));
    Add(node, "SourceID", aInvoice.SourceId());
    Add(node, "SystemEntryDate", Fmt::FormatSaftDateTime(aInvoice.SystemEntryDate()));
    Add(node, "CustomerID", aInvoice.CustomerId());
    for (const auto& line : aInvoice.Lines())
        AddLine(node, *line, aInvoice.InvoiceType() == it_NotaDeCredito, aTaxTable);
    pugi::xml_node totals = Add(node, "DocumentTotals");
    Add(totals, "TaxPayable", Fmt::FormatAmount(4, aInvoice.TaxPayable()));
    Add(totals, "NetTotal", Fmt::FormatAmount(4, aInvoice.NetTotal()));
    Add(totals, "GrossTotal", Fmt::FormatAmount(2, aInvoice.GrossTotal()));
    if (aInvoice.InvoiceType() != it_FaturaRecibo)
        return;
    for (const auto& payment : aInvoice.Payments()) {
        pugi::xml_node p = Add(totals, "Payment");
        Add(p, "PaymentMechanism", payment->PaymentMechanismToString());
        Add(p, "PaymentAmount", Fmt::FormatAmount(2, payment->PaymentAmount()));
        Add(p, "PaymentDate", Fmt::FormatSaftDate(payment->PaymentDate()));
    }
}

// strcspn finds the length of the run up to the next &, <, > or ". That run is copied as is, the
// character is replaced by its entity, and the scan resumes after it. When the run ends at the
// terminating NUL, the default branch returns. For example, "a<b" appends "a", then "&lt;", then
// "b".
void AppendEscaped(QByteArray& aOut, const char* aUtf8)
{
    for (const char* p = aUtf8; *p;) {
        size_t plain = std::strcspn(p, "&<>\"");
        aOut.append(p, qsizetype(plain));
        p += plain;
        switch (*p) {
        case '&': aOut += "&amp;"; break;
        case '<': aOut += "&lt;"; break;
        case '>': aOut += "&gt;"; break;
        case '"': aOut += "&quot;"; break;
        default: return;   // the end of the text
        }
        ++p;
    }
}

// Returns true when every child is pcdata or cdata, and also for a node with no children.
// WriteElement handles childless nodes before calling this, so that case never decides anything.
bool HoldsOnlyText(const pugi::xml_node& aNode)
{
    for (const pugi::xml_node& child : aNode.children())
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
            return false;
    return true;
}

// aLine is one shared buffer: fill(' ', n) resizes it to n spaces, discarding the previous line.
// At depth 2 each line starts with four spaces. A childless element becomes one self-closing line,
// and a text-only element becomes one line. Any other element gets a start-tag line, then its
// element children one level deeper, then the end tag at its own indent. Non-element children
// mixed in with elements are skipped.
void WriteElement(const pugi::xml_node& aNode, int aDepth, QByteArray& aLine,
                  const std::function<void(const QByteArray&)>& aEmit)
{
    aLine.fill(' ', aDepth * 2);
    aLine += '<';
    aLine += aNode.name();
    for (const pugi::xml_attribute& a : aNode.attributes()) {
        aLine += ' ';
        aLine += a.name();
        aLine += "=\"";
        AppendEscaped(aLine, a.value());
        aLine += '"';
    }
    if (!aNode.first_child()) {
        aLine += "/>";
        aEmit(aLine);
        return;
    }
    aLine += '>';
    if (HoldsOnlyText(aNode)) {
        for (const pugi::xml_node& child : aNode.children())
            AppendEscaped(aLine, child.value());
    } else {
        // The start tag must be emitted before recursing, because every child's WriteElement
        // overwrites aLine.
        aEmit(aLine);
        for (const pugi::xml_node& child : aNode.children())
            if (child.type() == pugi::node_element)
                WriteElement(child, aDepth + 1, aLine, aEmit);
        // The buffer was last used by a child, so it is refilled with this element's indent before
        // the end tag is appended.
        aLine.fill(' ', aDepth * 2);
    }
    aLine += "</";
    aLine += aNode.name();
    aLine += '>';
    aEmit(aLine);
}

}

std::unique_ptr<pugi::xml_document> DomOfModel(const kSAFTPTController& aController, const kCompany& aCompany,
                                               TDateTime aPeriodStart, TDateTime aPeriodEnd)
{
    auto xml = std::make_unique<pugi::xml_document>();
    // The namespace and schema-instance declarations go on the root AuditFile element as plain
    // attributes. WriteElement later prints them like any other attribute.
    pugi::xml_node audit = xml->append_child("AuditFile");
    audit.append_attribute("xmlns").set_value(kNamespace);
    audit.append_attribute("xmlns:xsi").set_value(kSchemaInstance);
    AddHeader(audit, aCompany, aPeriodStart, aPeriodEnd);
    AddMasterFiles(Add(audit, "MasterFiles"), aController);
    pugi::xml_node sales = Add(Add(audit, "SourceDocuments"), "SalesInvoices");
    const kInvoiceList& invoices = aController.SalesInvoices();
    // NumberOfEntries counts the invoices in the list. TotalDebit and TotalCredit come from the
    // list's own totals with two decimals, not from summing the lines printed below them.
    Add(sales, "NumberOfEntries", QString::number(invoices.Count()));
    Add(sales, "TotalDebit", Fmt::FormatAmount(2, invoices.GetTotalDebit()));
    Add(sales, "TotalCredit", Fmt::FormatAmount(2, invoices.GetTotalCredit()));
    // Every invoice is given the controller's tax table so that AddLine can resolve each line's
    // tax code.
    for (const auto& invoice : invoices)
        AddInvoice(sales, *invoice, aController.TaxTable());
    return xml;
}

void WriteIndentedXml(const pugi::xml_document& aDocument, const std::function<void(const QByteArray&)>& aLine)
{
    // The declaration names windows-1252 even though the lines handed out are UTF-8; the callers
    // re-encode them. Only element children of the document are printed, which for a document from
    // DomOfModel means just AuditFile.
    aLine(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"));
    QByteArray line;
    for (const pugi::xml_node& child : aDocument.children())
        if (child.type() == pugi::node_element)
            WriteElement(child, 0, line, aLine);
}

// Each line is taken separately by splitting on '\n'. On a line, the last "/>" and the first '<'
// before it mark the tag to rewrite; text before and after is kept. For example, "  <Region/>"
// becomes "  <Region></Region>". A text with no "/>" at all is returned unchanged.
QString ExpandEmptyElements(const QString& aText)
{
    if (!aText.contains(QLatin1String("/>")))
        return aText;
    QString result;
    result.reserve(aText.size());
    qsizetype start = 0;
    // Using <= lets a text ending in '\n' produce a final empty piece. Since '\n' is added only
    // between pieces, "a\n" comes back as "a\n".
    while (start <= aText.size()) {
        qsizetype end = aText.indexOf(u'\n', start);
        if (end < 0)
            end = aText.size();
        QStringView line = QStringView(aText).mid(start, end - start);
        qsizetype close = line.lastIndexOf(QLatin1String("/>"));
        qsizetype open = close < 0 ? -1 : line.left(close).indexOf(u'<');
        if (open < 0) {
            result += line;
        } else {
            QStringView name = line.mid(open + 1, close - open - 1);
            result += line.left(open);
            result += u'<';
            result += name;
            result += QLatin1String("></");
            result += name;
            result += u'>';
            result += line.mid(close + 2);
        }
        if (end < aText.size())
            result += u'\n';
        start = end + 1;
    }
    return result;
}

QString DomOutput(const pugi::xml_document& aDocument)
{
    QString text;
    // Lines are joined with CRLF between them and none after the last. Passing the text through
    // Cp1252 Encode and then Decode makes the result match what the encoded file decodes to.
    WriteIndentedXml(aDocument, [&text](const QByteArray& aLine) {
        if (!text.isEmpty())
            text += QLatin1String("\r\n");
        text += QString::fromUtf8(aLine);
    });
    return Cp1252::Decode(Cp1252::Encode(text));
}

QByteArray DomSavedFile(const pugi::xml_document& aDocument)
{
    QByteArray bytes;
    WriteIndentedXml(aDocument, [&](const QByteArray& aLine) {
        // WriteIndentedXml hands out one line at a time without a line end, so each call expands
        // at most the single tag on that line. Every line, including the last, is encoded and
        // followed by CRLF.
        bytes += Cp1252::Encode(ExpandEmptyElements(QString::fromUtf8(aLine))) + "\r\n";
    });
    return bytes;
}

QByteArray DomOutputFile(const pugi::xml_document& aDocument)
{
    // Gives the same line ends as DomSavedFile, because the joined text gets one trailing CRLF,
    // but self-closing tags are kept as they are.
    return Cp1252::Encode(DomOutput(aDocument)) + "\r\n";
}
