// The receipt of one back-office document, in its PRINTFR packet.
#include "uSAFTPTManualDocs01.h"

#include "Exception.h"
#include "PrivateFile.h"
#include "uTK_Base.h"
#include "uTK_Mercalto.h"

#include <QDir>
#include <pugixml.hpp>
#include <sstream>
#include <vector>

namespace {

using tDataset = std::unique_ptr<tTK_MercaltoDataset>;

// A value of the current row; a lookup that found no row reads empty.
QString Text(const tDataset& aDataset, const char* aField)
{
    // The Eof test also covers a keyed lookup that matched nothing, such as a missing store,
    // company, currency or customer row.
    return aDataset->Eof() ? QString() : aDataset->FieldByName(QString::fromLatin1(aField)).AsString();
}

Currency Money(const tDataset& aDataset, const char* aField)
{
    // When no row was found the amount is a default-constructed Currency.
    return aDataset->Eof() ? Currency() : aDataset->FieldByName(QString::fromLatin1(aField)).AsCurrency();
}

QString Date(const tDataset& aDataset, const char* aField)
{
    const TDateTime value =
        aDataset->Eof() ? TDateTime() : aDataset->FieldByName(QString::fromLatin1(aField)).AsDateTime();
    // Only the date part is kept; the time is always written as "T00:00:00".
    return value.Format(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00");
}

void Add(pugi::xml_node aParent, const char* aName, const QString& aText)
{
    aParent.append_child(aName).text().set(aText.toUtf8().constData());
}

void Add(pugi::xml_node aParent, const char* aName, Currency aValue)
{
    Add(aParent, aName, XmlCurr(aValue));
}

// "select * from <table> where <p>neg=... and <p>tdo=... and <p>pdo=... and <p>ndo=... and
// isnull(annullato,'')<>'S' "
QString DocumentQuery(const QString& aTable, const QString& aPrefix, const QStringList& aKey)
{
    // aKey must hold at least four entries, already quoted, in the order neg, tdo, pdo, ndo. Rows
    // whose annullato is 'S' are left out, and isnull makes a null flag count as not 'S'.
    return QStringLiteral("select * from ") + aTable + QStringLiteral(" where ") + aPrefix + QStringLiteral("neg=")
           + aKey[0] + QStringLiteral(" and ") + aPrefix + QStringLiteral("tdo=") + aKey[1] + QStringLiteral(" and ")
           + aPrefix + QStringLiteral("pdo=") + aKey[2] + QStringLiteral(" and ") + aPrefix + QStringLiteral("ndo=")
           + aKey[3] + QStringLiteral(" and ") + QStringLiteral("isnull(annullato,'')<>'S' ");
}

// The tax code of a line's VAT entry: the rate as four digits with two implied decimals, or the
// exemption's nature code.
QString TaxCode(const tDataset& aVat)
{
    // A positive rate gives the numeric code. A zero rate, or a VAT row that was not found, falls
    // back to the nature code, which is empty when there is no row.
    const Currency rate = Money(aVat, "T_ALIV_PRC");
    return rate > Currency() ? FormatZeroPadded(rate, 4, 2, QString(), false) : Text(aVat, "T_ALIV_NAT").trimmed();
}

tkTax& TaxOf(std::vector<tkTax>& aTaxes, const QString& aCode, const tDataset& aVat)
{
    // The linear search keeps the taxes in first-seen order, which is the order AddTaxes writes
    // them.
    for (tkTax& tax : aTaxes)
        if (tax.Code == aCode)
            return tax;
    // A new entry takes its description and rate from the current VAT row and starts its three
    // amounts at zero.
    aTaxes.push_back({aCode, Text(aVat, "T_ALIV_DES").trimmed(), Money(aVat, "T_ALIV_PRC"), {}, {}, {}});
    return aTaxes.back();
}

void AddLines(pugi::xml_node aReceipt, const tDataset& aLines, std::vector<tkTax>& aTaxes)
{
    pugi::xml_node lines = aReceipt.append_child("Lines");
    tDataset vat;
    QString taxCode;
    // A line with zero quantity is skipped entirely: it gets no ProductSale and adds nothing to
    // any tax.
    for (; !aLines->Eof(); aLines->Next()) {
        const Currency quantity = Money(aLines, "DRQTA");
        if (quantity == Currency())
            continue;
        const QString vatCode = Text(aLines, "DRIVA");
        // The VAT row is fetched again only when this line's code differs from the cached row's
        // code, so consecutive lines with the same code share one lookup.
        if (!vat || Text(vat, "T_ALIV_IVA") != vatCode) {
            vat.reset();
            vat = MercaltoProxy->GetTabel(QStringLiteral("ALIV"), {vatCode});
            taxCode = TaxCode(vat);
        }
        tkTax& tax = TaxOf(aTaxes, taxCode, vat);
        const Currency net = Money(aLines, "DRIMN");
        tax.TotalAmount += net;
        // Taxable and tax amounts are recomputed from the running total on every line, so rounding
        // applies to the sum rather than to each line. A total of 123.00 at rate 23 gives 123 ×
        // 100 / 123 = 100.00 taxable and 23.00 tax.
        tax.TaxableAmount =
            RoundCurr2(Currency::MulDiv(tax.TotalAmount, Currency::FromInt(100), Currency::FromInt(100) + tax.Rate));
        tax.TaxAmount = tax.TotalAmount - tax.TaxableAmount;

        const Currency price = Money(aLines, "DRPRL");
        // The gross amount is price times quantity. The tax totals use the net DRIMN instead.
        const Currency amount = price * quantity;
        pugi::xml_node sale = lines.append_child("ProductSale");
        Add(sale, "Code", Text(aLines, "DREAN"));
        Add(sale, "Description", Text(aLines, "DRDES"));
        Add(sale, "Quantity", quantity);
        Add(sale, "UOM", Text(aLines, "DRUM"));
        Add(sale, "Department", QStringLiteral("01"));
        Add(sale, "Attribute", QStringLiteral("PRODUCT"));
        Add(sale, "TaxCode", taxCode);
        Add(sale, "Price", price);
        Add(sale, "Amount", amount);
        // Any gap between gross and net follows the sale as a discount. Price 10.00 × quantity 3 =
        // 30.00 against a net of 27.00 yields a DiscountAmount of 3.00.
        if (amount != net) {
            pugi::xml_node discount = lines.append_child("DiscountAmount");
            Add(discount, "Description", QStringLiteral("Desconto"));
            Add(discount, "Amount", amount - net);
        }
    }
}

void AddTaxes(pugi::xml_node aReceipt, const std::vector<tkTax>& aTaxes)
{
    pugi::xml_node taxes = aReceipt.append_child("Taxes");
    for (const tkTax& t : aTaxes) {
        pugi::xml_node tax = taxes.append_child("Tax");
        Add(tax, "Type", QStringLiteral("VAT"));
        Add(tax, "Code", t.Code);
        Add(tax, "Description", t.Description);
        Add(tax, "Rate", t.Rate);
        Add(tax, "TaxableAmount", t.TaxableAmount);
        Add(tax, "TaxAmount", t.TaxAmount);
        Add(tax, "TotalAmount", t.TotalAmount);
    }
}

void AddCustomer(pugi::xml_node aReceipt, const tDataset& aCustomer)
{
    Add(aReceipt, "CustomerBusinessName", Text(aCustomer, "DARAF"));
    Add(aReceipt, "CustomerAddress", Text(aCustomer, "DAINF"));
    Add(aReceipt, "CustomerZipCode", Text(aCustomer, "DACAF"));
    Add(aReceipt, "CustomerCity", Text(aCustomer, "DALOF"));
    Add(aReceipt, "CustomerProvince", Text(aCustomer, "DAPRF"));
    Add(aReceipt, "CustomerCountry", Text(aCustomer, "DANAF"));
    // The two fields are joined with no separator.
    Add(aReceipt, "CustomerTaxCode", Text(aCustomer, "DASIV") + Text(aCustomer, "DACIV"));
}

// The credit note's original as far as the back office knows it: the note's own date, no number.
void AddOriginalReceipt(pugi::xml_node aReceipt, const tDataset& aHead)
{
    pugi::xml_node original = aReceipt.append_child("References").append_child("OriginalReceipt");
    Add(original, "ReceiptDateTime", Date(aHead, "DTDAT"));
    Add(original, "ReceiptNumber", QStringLiteral("0"));
    Add(original, "DeviceSerialNumber", QString());
    Add(original, "ServerSerialNumber", QString());
    Add(original, "EJNumber", QString());
    Add(original, "EJClosingNumber", QStringLiteral("0"));
}

// The whole total, paid in cash.
void AddCashPayment(pugi::xml_node aReceipt, const tDataset& aHead, const tDataset& aCurrency)
{
    pugi::xml_node payment = aReceipt.append_child("Payments").append_child("Payment");
    Add(payment, "Type", QStringLiteral("CASH"));
    Add(payment, "Description", QStringLiteral("DINHEIRO"));
    // The payment uses the same DTTOT as the receipt's TotalAmount, so the cash paid always equals
    // the total.
    Add(payment, "Amount", Money(aHead, "DTTOT"));
    Add(payment, "Currency", Text(aCurrency, "T_Valu_Cin"));
}

}

QString TfrmMain::PacketCopyFileName()
{
    // The log folder is the user's own, wherever the application puts it; the shared temporary folder
    // is everyone's. Without a log folder (the log then goes to standard error) no copy is kept.
    const tTK_Application* app = TKApplication();
    const QString folder = app ? app->GetLogDirectory() : QString();
    // The file name is fixed, so every receipt's copy goes to the same path.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("xml.xml"));
}

tkDocumentOutcome TfrmMain::BuildReceiptXml(const QString& aNeg, const QString& aTDo, const QString& aPDo, int aNDo)
{
    // The key is quoted once here and reused by all three queries, in the positions DocumentQuery
    // reads.
    const QStringList key = {SqlStr(aNeg), SqlStr(aTDo), SqlStr(aPDo), SqlInt(aNDo)};
    const tDataset head =
        MercaltoProxy->CreateDataset(DocumentQuery(QStringLiteral("dotes00f"), QStringLiteral("dt"), key));
    // chopped(1) drops the query's trailing space before the ordering clause is added, so the
    // lines arrive in drnri order.
    const tDataset lines =
        MercaltoProxy->CreateDataset(DocumentQuery(QStringLiteral("dorig00f"), QStringLiteral("dr"), key).chopped(1)
                                     + QStringLiteral(" order by drnri"));
    const tDataset customer =
        MercaltoProxy->CreateDataset(DocumentQuery(QStringLiteral("doana00f"), QStringLiteral("da"), key));
    // Listed when the window opened, gone since: a receipt of empty values must never reach the driver.
    if (head->Eof()) {
        ShowUserMessage(let_error, QStringLiteral("Document %1-%2-%3-%4 not found").arg(aNeg, aTDo, aPDo).arg(aNDo));
        return do_Refused;
    }
    // The company lookup is keyed on the store's AGSOC, so a missing store leaves the company
    // fields empty too.
    const tDataset store = MercaltoProxy->Get(nt_anmag, {aNeg});
    const tDataset company = MercaltoProxy->Get(nt_ansoc, {Text(store, "AGSOC")});
    const tDataset currency = MercaltoProxy->GetTabel(QStringLiteral("VALU"), {Text(head, "DTVAL")});

    BuildHeader(QStringLiteral("PRINTFR"));
    pugi::xml_document doc;
    // The header is serialized to text and parsed back, so the Receipt element is appended under
    // the same ReceiptPrinterManager root as the header fields.
    const QByteArray header = fPacketHeader->Serialize(fHandle).toUtf8();
    doc.load_buffer(header.constData(), size_t(header.size()), pugi::parse_default | pugi::parse_declaration);
    pugi::xml_node receipt = doc.child("ReceiptPrinterManager").append_child("Receipt");
    const QString type = Text(head, "DTTDO");
    // Either of the two credit-note types makes a REFUND; every other type is a SALE.
    const bool refund = type == fTdoCrNMan || type == fTdoCrNRec;
    Add(receipt, "Layout", MercaltoProxy->GetAdditionalParam(QStringLiteral("FPLayout")));
    Add(receipt, "Type", refund ? QStringLiteral("REFUND") : QStringLiteral("SALE"));
    // SubType is M for fTdoFatMan and fTdoCrNMan, and D for every other type.
    Add(receipt, "SubType", type == fTdoFatMan || type == fTdoCrNMan ? QStringLiteral("M") : QStringLiteral("D"));
    Add(receipt, "ExternalReference", Text(head, "DTNRF"));
    Add(receipt, "StoreCode", Text(head, "DTNEG"));
    Add(receipt, "TillCode", QStringLiteral("000"));
    Add(receipt, "Number", QStringLiteral("0"));
    Add(receipt, "DateTime", Date(head, "DTDAT"));
    Add(receipt, "TotalAmount", Money(head, "DTTOT"));
    Add(receipt, "CountryCode", Text(store, "AGNAZ"));
    Add(receipt, "FiscalAreaCode", Text(store, "AGFIA"));
    Add(receipt, "CompanyCode", Text(store, "AGSOC"));
    Add(receipt, "CompanyTaxCode", Text(company, "ASCIV"));
    Add(receipt, "OperatorCode", Text(head, "DTOPE"));
    Add(receipt, "CurrencyCode", Text(currency, "T_Valu_Cin"));
    AddCustomer(receipt, customer);
    // Only a refund carries References, placed after the customer fields and before the lines.
    if (refund)
        AddOriginalReceipt(receipt, head);
    std::vector<tkTax> taxes;
    // The lines must come before the taxes, because AddLines fills the vector that AddTaxes
    // writes.
    AddLines(receipt, lines, taxes);
    AddTaxes(receipt, taxes);
    AddCashPayment(receipt, head, currency);

    std::ostringstream text;
    doc.save(text, "", pugi::format_raw, pugi::encoding_utf8);
    const QByteArray packet = QByteArray::fromStdString(text.str());
    // The masked copy is written before the driver check and call, so it exists even when the
    // driver is missing or refuses the packet.
    if (const QString copy = PacketCopyFileName(); !copy.isEmpty())
        WritePrivateFile(copy, MaskedPacketCopy(packet));
    if (!fPrintReceipt)
        throw Exception(QStringLiteral("Unable to find FiscalProcessor"));
    QString answer, error;
    const int16_t result = CallDriver(fPrintReceipt, QString::fromUtf8(packet), answer, error);
    // A non-zero result refuses the document. The driver's error text is shown when it supplied
    // one; otherwise the numeric result is shown.
    if (result != 0) {
        ShowUserMessage(let_error,
                        QStringLiteral("Error in Processing Receipt: ")
                            + (error.isEmpty() ? QStringLiteral("FiscalProcessor error %1").arg(result) : error));
        return do_Refused;
    }
    // While validating, the answer is not examined, so AlreadyRegistered plays no part.
    if (fValidating)
        return do_Validated;
    // A missing element reads as empty and counts as a new registration. Only "true", in any
    // letter case, marks the document as already registered.
    const QString earlier = DriverAnswerElement(answer, "AlreadyRegistered").value_or(QString());
    return earlier.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? do_AlreadyRegistered : do_Registered;
}
