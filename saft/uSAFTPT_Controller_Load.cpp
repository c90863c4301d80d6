// Loading the registry's receipts into the SAF-T model.
#include "uSAFTPT_Controller.h"

#include "Exception.h"
#include "uSAFTPT_ReceiptRows.h"
#include "uSAFTPT_Registry.h"
#include "uSAFTPT_Spool.h"
#include "uSAFTPT_TextChecksum.h"
#include "uSAFTPT_XmlWriter.h"
#include "uTK_Base.h"
#include "uTK_Mercalto.h"
#include "uTkReceipt.h"

#include <QDir>
#include <QStringBuilder>
#include <algorithm>
#include <optional>

namespace {
const QString kConsumerTaxId = QStringLiteral("999999990");
const QString kConsumerName = QStringLiteral("CONSUMIDOR FINAL");
const QString kUnknown = QStringLiteral("Desconhecido");
const QString kGeneric = QStringLiteral("Generic");
// Seconds the server may take over the period's receipts: the hour the proxy gives every query.
constexpr int kPeriodQueryTimeout = 3600;

// Why the last connection attempt failed, kept past the failed controller.
QString& LastConnectionError()
{
    static QString error;
    return error;
}

// Blanks and control characters off both ends.
QString TrimControls(const QString& aText)
{
    qsizetype from = 0, to = aText.size();
    while (from < to && aText[from].unicode() <= u' ')
        ++from;
    while (to > from && aText[to - 1].unicode() <= u' ')
        --to;
    return aText.mid(from, to - from);
}

// Digits only, within the range of a 32-bit number: safe to put into SQL as it is.
bool IsPlainNumber(const QString& aText)
{
    if (aText.isEmpty() || aText.size() > 10)
        return false;
    for (QChar c : aText)
        if (c < u'0' || c > u'9')
            return false;
    return aText.toLongLong() <= INT32_MAX;
}

tkInvoice_PaymentMechanism MechanismOf(tkReceiptPaymentType aType)
{
    switch (aType) {
    case rpt_Cheque: return pm_ChequeBancario;
    case rpt_CreditCard:
    case rpt_DebitCard: return pm_CartaoCredito;
    case Rpt_GiftCard:
    case Rpt_Voucher: return pm_DineroEletronico;
    case Rpt_MealVoucher:
    case Rpt_NHSCard: return pm_TitulusDeCompensacao;
    default: return pm_Numerario;   // cash and change
    }
}

bool IsCredit(tkReceiptPaymentType aType)
{
    return aType == rpt_Credit || aType == rpt_CreditOnProducts || aType == rpt_CreditOnServices;
}

// The schema's room for a key or a legal number: cutting it could merge two keys or change the number,
// so a longer one ends the export.
const QString& CheckedKey(const QString& aValue, int aMaxLength, const QString& aDocument, const char* aField)
{
    if (aValue.size() > aMaxLength)
        throw Exception(QStringLiteral("Document %1: %2 \"%3\" is longer than the %4 characters the audit file "
                                       "allows")
                            .arg(aDocument, QLatin1String(aField), aValue)
                            .arg(aMaxLength));
    return aValue;
}

// A descriptive text longer than the schema's room is cut to it, and the log says where.
QString Fitted(const QString& aValue, int aMaxLength, const QString& aDocument, const char* aField)
{
    if (aValue.size() <= aMaxLength)
        return aValue;
    if (TKApplication())
        TKApplication()->Log(let_info, QStringLiteral("Document %1: %2 cut to the %3 characters the audit file "
                                                      "allows")
                                           .arg(aDocument, QLatin1String(aField))
                                           .arg(aMaxLength));
    return aValue.left(aMaxLength);
}

tkInvoice_DocumentStatus DocumentStatusOf(const QString& aStatus)
{
    if (aStatus == u"N")
        return ds_Normal;
    if (aStatus == u"A")
        return ds_Anulado;
    throw Exception(QStringLiteral("Status [%1] not yet managed").arg(aStatus));
}

tkInvoice_InvoiceType InvoiceTypeOf(const QString& aDocumentType)
{
    if (aDocumentType == u"FR")
        return it_FaturaRecibo;
    if (aDocumentType == u"NC")
        return it_NotaDeCredito;
    throw Exception(QStringLiteral("InvoiceType [%1] not yet managed").arg(aDocumentType));
}

bool IsCreditType(tkInvoice_InvoiceType aType)
{
    return aType == it_NotaDeCredito || aType == it_TalaoDeDevolucao;
}

// The invoice of a stored document and its registry row, without customer, lines, payments or totals.
std::unique_ptr<kInvoice> InvoiceHeader(const kReceipt& aReceipt, const tkRegistryReceipt& aStored)
{
    auto invoice = std::make_unique<kInvoice>();
    invoice->SetATCUD(aStored.FiscalId);
    invoice->SetInvoiceStatusDate(aStored.LastStatusDateTime);
    invoice->SetHash(aStored.Hash);
    invoice->SetSystemEntryDate(aStored.SystemEntryDateTime);
    invoice->SetDocumentStatus(DocumentStatusOf(aStored.Status));
    invoice->SetStatusSourceId(aStored.LastReceiptStatusOperator.isEmpty() ? kGeneric
                                                                           : aStored.LastReceiptStatusOperator);
    // Documents written by hand or keyed in again name their paper number.
    const bool manual = aStored.SourceBilling == u"M" || aStored.SourceBilling == u"D";
    invoice->SetSourceBilling(manual ? sb_Manual : sb_Produzido);
    invoice->SetHashControl(manual ? QStringLiteral("1-") + aStored.DocumentType + aStored.SourceBilling + u' '
                                         + aStored.ManualDocumentNumber
                                   : QStringLiteral("1"));
    invoice->SetInvoiceDate(aReceipt.BusinessDate());
    invoice->SetInvoiceType(InvoiceTypeOf(aStored.DocumentType));
    const QString& no = aReceipt.InvoiceNumber();
    invoice->SetInvoiceNo(CheckedKey(no, 60, no, "InvoiceNo"));
    CheckedKey(invoice->ATCUD(), 100, no, "ATCUD");
    CheckedKey(invoice->HashControl(), 70, no, "HashControl");
    invoice->SetSourceId(
        Fitted(aReceipt.OperatorCode().isEmpty() ? kGeneric : aReceipt.OperatorCode(), 30, no, "SourceID"));
    return invoice;
}

// The product of a line: an uncoded one is known by its description's checksum, a coded one by its
// code and that checksum, so that one code sold under two descriptions makes two products.
void SetProduct(kInvoiceLine& aLine, const kReceiptLineProductSale& aSale, const QString& aDocument)
{
    const QString description = aSale.Description();
    char hash[8];
    TextCrc32Hex(description, hash);
    const QString& code = aSale.Code();
    aLine.SetProductDescription(Fitted(description, 200, aDocument, "ProductDescription"));
    if (code.isEmpty()) {
        const QString hashText = QLatin1StringView(hash, sizeof hash);
        aLine.SetProductNumberCode(CheckedKey(hashText, 60, aDocument, "ProductNumberCode"));
        aLine.SetProductCode(CheckedKey(hashText, 60, aDocument, "ProductCode"));
    } else {
        aLine.SetProductNumberCode(CheckedKey(code, 60, aDocument, "ProductNumberCode"));
        const QString productCode = code % u'_' % QLatin1StringView(hash, sizeof hash);   // made in one piece
        aLine.SetProductCode(CheckedKey(productCode, 60, aDocument, "ProductCode"));
    }
    aLine.SetDescription(aLine.ProductDescription());
}

Currency Magnitude(Currency aValue)
{
    return aValue < Currency() ? -aValue : aValue;
}

// The line's amounts without tax at aTaxRate. The file holds quantities and unit prices as magnitudes and
// tells the direction by the side: an invoice credits what it sells and debits what comes back, a credit
// note the other way round. NetAmountVATIncluded and TaxBase keep their sign: they make the totals.
void SetAmounts(kInvoiceLine& aLine, const kReceiptLineProductSale& aSale, Currency aTaxRate, bool aCreditType)
{
    const Currency hundred(100);
    const Currency rateBase = hundred + aTaxRate;
    const Currency quantity = Magnitude(aSale.Quantity());
    aLine.SetQuantity(quantity);
    aLine.SetUnitOfMeasure(QStringLiteral("Unidades"));
    aLine.SetNetAmountVATIncluded(aSale.NetAmount());
    const Currency taxBase = Currency::MulDiv(aSale.NetAmount(), hundred, rateBase);
    aLine.SetTaxBase(taxBase);
    // A line without quantity has no unit price to speak of.
    aLine.SetUnitPrice(quantity == Currency() ? Currency() : Magnitude(taxBase) / quantity);
    const bool back = aSale.LineType() == rlt_ProductReturn || taxBase < Currency();
    // A discount is a settlement of what is sold; nothing is settled on goods that come back.
    if (!aCreditType && !back && aSale.Amount() != aSale.NetAmount())
        aLine.SetSettlementAmount(Currency::MulDiv(aSale.Amount() - aSale.NetAmount(), hundred, rateBase));
    if (back != aCreditType)
        aLine.SetDebitAmount(Magnitude(taxBase));
    else
        aLine.SetCreditAmount(Magnitude(taxBase));
}

// The payments of the document in list order, never more than its gross total: a voucher or gift card
// redeemed among the lines pays its amount as electronic money, then come the payment lines; credit is
// no payment.
void AddPayments(const kReceipt& aReceipt, kInvoice& aInvoice)
{
    Currency paid;
    const auto pay = [&](tkInvoice_PaymentMechanism aMechanism, Currency aAmount) {
        if (paid + aAmount > aInvoice.GrossTotal())
            aAmount = std::max(aInvoice.GrossTotal() - paid, Currency());
        auto payment = std::make_unique<kInvoicePayment>();
        payment->SetPaymentMechanism(aMechanism);
        payment->SetPaymentAmount(aAmount);
        payment->SetPaymentDate(aInvoice.InvoiceDate());
        paid += aAmount;
        aInvoice.Payments().Add(std::move(payment));
    };
    for (const auto& line : aReceipt.Lines())
        if (line->LineType() == rlt_VoucherRedeem || line->LineType() == rlt_GiftCardRedeem)
            pay(pm_DineroEletronico, -line->GetAmount());
    for (const auto& paymentLine : aReceipt.PaymentLines())
        if (!IsCredit(paymentLine->PaymentType()))
            pay(MechanismOf(paymentLine->PaymentType()), paymentLine->Amount());
}

std::unique_ptr<kBranch> ReadBranch(const tTK_MercaltoDataset& aRow)
{
    auto text = [&](const char* aField) { return aRow.FieldByName(QLatin1String(aField)).AsString(); };
    auto branch = std::make_unique<kBranch>();
    branch->SetId(text("Id"));
    branch->SetCode(text("Branch_Code"));
    branch->SetName(text("Branch_Name"));
    kAddress& address = branch->Address();
    address.AddressDetail = text("Branch_AddressDetail");
    address.City = text("Branch_City");
    address.PostalCode = text("Branch_PostalCode");
    address.Region = text("Branch_Region");
    address.Country = text("Branch_Country");
    branch->SetCompany(text("Branch_Company"));
    branch->SetInvoiceDocumentType(text("InvoiceDocumentType"));
    branch->SetCreditNoteDocumentType(text("CreditNoteDocumentType"));
    branch->SetInvoiceSerieTemplate(text("InvoiceSerieTemplate"));
    branch->SetCreditNoteSerieTemplate(text("CreditNoteSerieTemplate"));
    branch->SetTaxCountryRegion(text("TaxCountryRegion"));
    return branch;
}

std::unique_ptr<kCompany> ReadCompany(const tTK_MercaltoDataset& aRow)
{
    auto text = [&](const char* aField) { return aRow.FieldByName(QLatin1String(aField)).AsString(); };
    auto company = std::make_unique<kCompany>();
    company->SetId(text("Id"));
    company->SetVATId(text("Company_VATId"));
    company->SetTaxRegistrationNumber(text("Company_TaxRegistrationNumber"));
    company->SetName(text("Company_Name"));
    company->SetBusinessName(text("Company_BusinessName"));
    kAddress& address = company->Address();
    address.AddressDetail = text("Company_AddressDetail");
    address.City = text("Company_City");
    address.PostalCode = text("Company_PostalCode");
    address.Region = text("Company_Region");
    address.Country = text("Company_Country");
    return company;
}
}

kSAFTPTController::kSAFTPTController()
    : fCustomers(std::make_unique<kCustomerList>()), fTaxTable(std::make_unique<kTaxTable>()),
      fProducts(std::make_unique<kProductList>()), fSalesInvoices(std::make_unique<kInvoiceList>())
{
    if (!InitConnection())
        throw Exception(QStringLiteral("Unable to Init Controller"));
}

kSAFTPTController::~kSAFTPTController()
{
    if (MercaltoProxy == fProxy.get())
        MercaltoProxy = nullptr;
}

QString kSAFTPTController::ConnectionError()
{
    return LastConnectionError();
}

bool kSAFTPTController::InitConnection()
{
    fProxy = std::make_unique<tTK_MercaltoProxy>();
    MercaltoProxy = fProxy.get();
    fProxy->SetApplicationName(QStringLiteral("SAFT-PT Generator"));
    const bool own = ReadIniSettings();
    bool connected = own ? fProxy->Connect() : fProxy->Init(false);
    LastConnectionError() = connected ? QString() : fProxy->ConnectionError();
    // The back-office configuration may fail before any connection is tried: say where the settings were sought.
    if (!connected && !own && LastConnectionError().isEmpty())
        LastConnectionError() = QStringLiteral("No %1 in %2, and the back-office configuration (mer.ini) names no "
                                               "registry that can be opened")
                                    .arg(IniFileName, QDir::toNativeSeparators(QDir::currentPath()));
    return connected;
}

bool kSAFTPTController::ReadIniSettings()
{
    const std::optional<tkRegistryConnection> registry = tkRegistryConnection::FromSettingsFile();
    if (!registry)
        return false;
    fProxy->SetDataSource(registry->DataSource);
    fProxy->SetDbName(registry->DbName);
    fProxy->SetDBUserName(registry->DBUserName);
    fProxy->SetDBUserPwd(registry->DbUserPwd);
    return true;
}

std::unique_ptr<kBranchList> kSAFTPTController::LoadBranches()
{
    auto branches = std::make_unique<kBranchList>();
    auto rows = fProxy->CreateDataset(QStringLiteral("select * from BranchRecord order by Branch_Code"));
    for (; !rows->Eof(); rows->Next())
        branches->Add(ReadBranch(*rows));
    return branches;
}

std::unique_ptr<kCompany> kSAFTPTController::GetCompanyById(const QString& aCompanyId)
{
    auto rows = fProxy->CreateDataset(QStringLiteral("select * from CompanyRecord where Id=") + SqlStr(aCompanyId));
    return rows->Eof() ? nullptr : ReadCompany(*rows);
}

bool kSAFTPTController::LoadData()
{
    fCustomers->Clear();
    fProducts->Clear();
    auto consumer = std::make_unique<kCustomer>();
    consumer->SetCustomerId(kConsumerTaxId);
    consumer->SetAccountId(kUnknown);
    consumer->SetCustomerTaxId(kConsumerTaxId);
    consumer->SetCompanyName(QStringLiteral("Consumidor Final"));
    kAddress& address = consumer->BillingAddress();
    address.AddressDetail = address.City = address.PostalCode = address.Country = kUnknown;
    fCustomers->Add(std::move(consumer));

    const TDateTime start = fCurrentPeriodStart.DatePart();
    const TDateTime end(fCurrentPeriodEnd.DatePart().Value() + TDateTime::EncodeTime(23, 59, 59, 999).Value());
    fSalesInvoices->Clear();
    fNumberOfEntries = 0;
    fTotalDebit = fTotalCredit = Currency();
    fInvoiceMarks.clear();
    // A year of receipts is read once, row by row, never held whole: each stored document is parsed (on a
    // thread of its own where that pays) ahead of the one converted here, where the documents credit notes
    // refer to are looked up.
    auto rows = std::make_unique<tTK_MercaltoDataset>(fProxy->Connection());
    rows->SetSQL(QStringLiteral("select * from Receipts where ReceiptDateTime between ") + SqlDateTime(start)
                 + QStringLiteral(" and ") + SqlDateTime(end));
    rows->SetCommandTimeout(kPeriodQueryTimeout);
    rows->SetForwardOnly(true);
    rows->Open();
    tkProgressCounter progress(rows->RecordCount(), [this](int aPercent) {
        Progress(pp_Loading, aPercent, QStringLiteral("Loading Receipts"));
    });
    // The percentages the writing of the invoices will report, and where in the spool each one begins.
    if (fInvoiceWriter)
        fInvoiceProgress = std::make_unique<tkProgressCounter>(rows->RecordCount(), [this](int aPercent) {
            fInvoiceMarks.push_back({fInvoiceWriter->Size(), aPercent});
        });
    fFailedDocument.clear();
    tkReceiptRows receipts(*rows);
    tkReceiptRow stored;
    while (receipts.Next(stored)) {
        progress.Next();
        std::unique_ptr<kInvoice> invoice;
        try {
            invoice = ConvertReceipt(stored);
        } catch (const std::exception&) {
            NameFailedDocument(stored.Name);
            throw;
        }
        // A spool that cannot be written is no fault of the receipt it was writing.
        AddInvoice(std::move(invoice));
    }
    return true;
}

void kSAFTPTController::NameFailedDocument(const QString& aName)
{
    fFailedDocument = QStringLiteral("The stored receipt %1 cannot be exported").arg(aName);
    if (TKApplication())
        TKApplication()->Log(let_error, fFailedDocument);
}

bool kSAFTPTController::LoadReceipt(const tkReceiptRow& aStored)
{
    AddInvoice(ConvertReceipt(aStored));
    return true;
}

std::unique_ptr<kInvoice> kSAFTPTController::ConvertReceipt(const tkReceiptRow& aStored)
{
    if (aStored.Error)
        std::rethrow_exception(aStored.Error);
    const kReceipt& receipt = *aStored.Receipt;
    // The writer leaves such characters out; the log says which document lost them.
    if (aStored.HoldsUnfitText && TKApplication())
        TKApplication()->Log(let_info, QStringLiteral("Document %1: characters the audit file cannot carry are "
                                                      "left out of its texts")
                                           .arg(receipt.InvoiceNumber()));
    const tkReference reference = ReferencedInvoice(receipt);
    auto invoice = InvoiceHeader(receipt, aStored.Row);
    const tkCustomerKey customer = CustomerKey(receipt);
    invoice->SetCustomerId(customer.CustomerId);
    LoadCustomer(receipt, customer);
    LoadLines(receipt, reference, *invoice);
    AddPayments(receipt, *invoice);
    return invoice;
}

kSAFTPTController::tkReference kSAFTPTController::ReferencedInvoice(const kReceipt& aReceipt)
{
    tkReference reference;
    const tkOriginalReceipt& original = aReceipt.OriginalReceipt();
    if (original.ReceiptNumber.isEmpty())
        return reference;
    if (!IsPlainNumber(original.ReceiptNumber))
        throw Exception(QStringLiteral("Document %1 refers to the receipt number \"%2\", which is not a plain number")
                            .arg(aReceipt.InvoiceNumber(), original.ReceiptNumber));
    GetInvoice(original.DeviceSerialNumber, original.ReceiptNumber, original.ReceiptDateTime, reference.InvoiceNo,
               reference.InvoiceDate);
    return reference;
}

tkCustomerKey kSAFTPTController::CustomerKey(const kReceipt& aReceipt)
{
    // A document without a tax number is the final consumer's unless it names someone.
    tkCustomerKey key{QString(), aReceipt.CustomerTaxCode()};
    if (key.TaxId.size() >= 2 && key.TaxId[0] > u'9' && key.TaxId[1] > u'9')
        key.TaxId.remove(0, 2);
    if (key.TaxId.isEmpty())
        key.TaxId = kConsumerTaxId;
    key.CustomerId = key.TaxId;
    const QString name = TrimControls(aReceipt.CustomerBusinessName());
    const bool consumerName = name.isEmpty() || name == kConsumerName;
    if (key.TaxId == kConsumerTaxId && !consumerName)
        key.CustomerId = QString(aReceipt.InvoiceNumber()).remove(u' ').remove(u'/');
    return key;
}

void kSAFTPTController::LoadCustomer(const kReceipt& aReceipt, const tkCustomerKey& aKey)
{
    const QString& no = aReceipt.InvoiceNumber();
    if (fCustomers->GetByCode(CheckedKey(aKey.CustomerId, 30, no, "CustomerID")))
        return;
    auto customer = std::make_unique<kCustomer>();
    customer->SetCustomerId(aKey.CustomerId);
    customer->SetAccountId(kUnknown);
    customer->SetCustomerTaxId(CheckedKey(aKey.TaxId, 30, no, "CustomerTaxID"));
    customer->SetCompanyName(Fitted(aReceipt.CustomerBusinessName(), 100, no, "CompanyName"));
    kAddress& billing = customer->BillingAddress();
    billing.AddressDetail = Fitted(aReceipt.CustomerAddress(), 210, no, "AddressDetail");
    billing.City = Fitted(aReceipt.CustomerCity(), 50, no, "City");
    billing.PostalCode = Fitted(aReceipt.CustomerZipCode(), 20, no, "PostalCode");
    billing.Country = aReceipt.CustomerCountry();
    fCustomers->Add(std::move(customer));
}

void kSAFTPTController::LoadLines(const kReceipt& aReceipt, const tkReference& aReference, kInvoice& aInvoice)
{
    int n = 0;
    Currency taxPayable;
    for (const auto& receiptLine : aReceipt.Lines()) {
        if (const auto* sale = dynamic_cast<const kReceiptLineProductSale*>(receiptLine.get())) {
            auto line = LoadSaleLine(aReceipt, *sale, ++n, aReference, aInvoice);
            taxPayable += line->NetAmountVATIncluded() - line->TaxBase();
            aInvoice.Lines().Add(std::move(line));
        }
    }
    // The totals are those of the lines written: vouchers, gift cards and collected amounts, and the
    // share of a subtotal discount they took, are no goods of the document. The gross total is the one
    // the document's signature was made over.
    const Currency grossTotal = GrossTotalOf(aReceipt);
    aInvoice.SetTaxPayable(taxPayable);
    aInvoice.SetGrossTotal(grossTotal);
    aInvoice.SetNetTotal(grossTotal - taxPayable);
}

Currency kSAFTPTController::GrossTotalOf(const kReceipt& aReceipt)
{
    // Each written line's NetAmountVATIncluded is its sale's net amount (SetAmounts).
    Currency grossTotal;
    for (const auto& receiptLine : aReceipt.Lines())
        if (const auto* sale = dynamic_cast<const kReceiptLineProductSale*>(receiptLine.get()))
            grossTotal += sale->NetAmount();
    return grossTotal;
}

std::unique_ptr<kInvoiceLine> kSAFTPTController::LoadSaleLine(const kReceipt& aReceipt,
                                                              const kReceiptLineProductSale& aSale, int aLineNumber,
                                                              const tkReference& aReference, const kInvoice& aInvoice)
{
    const kReceiptTaxLine* taxLine = aReceipt.Taxes().GetByTaxCode(aSale.TaxCode());
    if (!taxLine)
        throw Exception(QStringLiteral("Document %1: tax code [%2] of line %3 has no tax line")
                            .arg(aReceipt.InvoiceNumber(), aSale.TaxCode())
                            .arg(aLineNumber));
    if (taxLine->TaxRate() < Currency())
        throw Exception(QStringLiteral("Document %1: tax code [%2] has the negative rate %3")
                            .arg(aReceipt.InvoiceNumber(), taxLine->TaxCode(), taxLine->TaxRate().ToString()));
    const kTaxTableEntry* entry = GetTaxTableEntry(taxLine->TaxCode(), taxLine->TaxRate(), taxLine->TaxDescription());

    auto line = std::make_unique<kInvoiceLine>();
    line->SetLineNumber(aLineNumber);
    if (!aReference.InvoiceNo.isEmpty()) {
        line->SetReferenceInvoiceNumber(aReference.InvoiceNo);
        line->SetReferenceInvoiceDate(aReference.InvoiceDate);
    }
    SetProduct(*line, aSale, aReceipt.InvoiceNumber());
    SetAmounts(*line, aSale, entry->TaxPercentage(), IsCreditType(aInvoice.InvoiceType()));
    line->SetTaxPointDate(aInvoice.InvoiceDate());
    line->SetTaxType(tt_IVA);
    line->SetTaxCountryRegion(CurrentTaxCountryRegion());
    line->SetTaxCode(entry->TaxCode());
    line->SetTaxPTCode(entry->TaxPTCode());
    line->SetTaxPercentage(entry->TaxPercentage());
    if (entry->TaxPercentage() == Currency()) {
        line->SetTaxExemptionReason(
            Fitted(taxLine->TaxDescription(), 60, aReceipt.InvoiceNumber(), "TaxExemptionReason"));
        line->SetTaxExemptionCode(entry->TaxCode());
    }
    LoadProduct(*line, aSale.Attribute() == rla_Service);
    return line;
}

void kSAFTPTController::LoadProduct(const kInvoiceLine& aLine, bool aService)
{
    if (fProducts->GetByCode(aLine.ProductCode()))
        return;
    auto product = std::make_unique<kProduct>();
    product->SetProductType(aService ? pt_Servicos : pt_Produtos);
    product->SetProductCode(aLine.ProductCode());
    product->SetProductDescription(aLine.ProductDescription());
    product->SetProductNumberCode(aLine.ProductNumberCode());
    fProducts->Add(std::move(product));
}

bool kSAFTPTController::GetInvoice(const QString&, const QString& aNumber, TDateTime aDateTime, QString& aInvoiceNumber,
                                   TDateTime& aInvoiceDate)
{
    if (!IsPlainNumber(aNumber))
        throw Exception(QStringLiteral("Receipt number \"%1\" is not a plain number").arg(aNumber));
    // Only the two columns wanted: the stored document itself is the row's largest by far.
    auto rows =
        fProxy->CreateDataset(QStringLiteral("select ReceiptNumber, ReceiptDateTime from Receipts where Number=")
                              + aNumber + QStringLiteral(" and ReceiptDateTime=") + SqlDateTime(aDateTime));
    if (rows->Eof())
        return false;
    aInvoiceNumber = rows->FieldByName(QStringLiteral("ReceiptNumber")).AsString();
    aInvoiceDate = rows->FieldByName(QStringLiteral("ReceiptDateTime")).AsDateTime();
    return true;
}

kTaxTableEntry* kSAFTPTController::GetTaxTableEntry(const QString& aCode, Currency aRate, const QString& aDescription)
{
    if (kTaxTableEntry* entry = fTaxTable->GetByCode(aCode))
        return entry;
    auto entry = std::make_unique<kTaxTableEntry>();
    entry->SetTaxCode(aCode);
    entry->SetTaxType(tt_IVA);
    entry->SetTaxCountryRegion(CurrentTaxCountryRegion());
    if (aRate == Currency(13))
        entry->SetTaxPTCode(tc_Intermedia);
    else if (aRate == Currency(6))
        entry->SetTaxPTCode(tc_Reduzida);
    else if (aRate == Currency())
        entry->SetTaxPTCode(tc_Isenta);
    else
        entry->SetTaxPTCode(tc_Normal);   // 23, and any rate the table does not know
    entry->SetDescription(aDescription);
    entry->SetTaxPercentage(aRate);
    return fTaxTable->Add(std::move(entry));
}

QString kSAFTPTController::CurrentTaxCountryRegion() const
{
    return fCurrentBranch ? fCurrentBranch->TaxCountryRegion() : QString();
}

QString kSAFTPTController::TextCrc32Hex(const QString& aText)
{
    char digits[8];
    ::TextCrc32Hex(aText, digits);
    return QString::fromLatin1(digits, sizeof digits);
}
