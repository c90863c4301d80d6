/*
 * Plain value classes built by setters and read by getters: company, branch and customer each own
 * a kAddress through a unique_ptr allocated when they are constructed, and an invoice owns its
 * lines and payments in member lists. Invoices and lines refer to customers, products and tax
 * entries only through string fields (CustomerId, ProductCode, TaxCode), not pointers. Enum fields
 * are stored as uint8_t, and each *ToString method turns them into codes through tables in the
 * .cpp. The debit and credit totals are recomputed from the lines on every call, while NetTotal,
 * GrossTotal and TaxPayable are stored values set separately.
 */
#pragma once

// The in-memory form of one SAF-T (PT) audit file: company and branch, customers, products, tax table
// and sales invoices. Enumerations convert to the standard's codes; lists own their items and find
// items by key through an index that returns the first item inserted under that key.

#include "Currency.h"
#include "TDateTime.h"
#include "uTK_OwningList.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// The enumerator's value is the index into the code table, so tt_IVA, tt_ImpostoDoSelo and
// tt_NaoSujeicao give "IVA", "IS" and "NS". Inserting or reordering enumerators changes the codes
// written.
enum tkTaxTable_TaxType : uint8_t { tt_IVA, tt_ImpostoDoSelo, tt_NaoSujeicao };
// Index order gives RED, INT, NOR, ISE, OUT; tc_Normal, value 2, gives "NOR".
enum tkTaxTable_TaxPTCode : uint8_t { tc_Reduzida, tc_Intermedia, tc_Normal, tc_Isenta, tc_Outros };
// Index order gives P, S, O, E, I; pt_Impostos_Especiais, value 3, gives "E".
enum tkProduct_ProductType : uint8_t {
    pt_Produtos,
    pt_Servicos,
    pt_Outros,
    pt_Impostos_Especiais,
    pt_Impostos_ParaFiscais
};
// Index order gives N, S, A, R, F. ds_Anulado (2) and ds_Faturado (4) are the two statuses whose
// lines are left out of TotalDebit and TotalCredit.
enum tkInvoice_DocumentStatus : uint8_t { ds_Normal, ds_Autofaturacao, ds_Anulado, ds_Resumo, ds_Faturado };
// Index order gives P, I, M; sb_Manual, value 2, gives "M".
enum tkInvoice_SourceBilling : uint8_t { sb_Produzido, sb_Integrado, sb_Manual };
// Ten enumerators matched one for one by ten codes, FT through DA; it_NotaDeCredito, value 4,
// gives "NC".
enum tkInvoice_InvoiceType : uint8_t {
    it_Fatura,
    it_FaturaSimplificada,
    it_FaturaRecibo,
    it_NotaDeDebito,
    it_NotaDeCredito,
    it_VendaADinero,
    it_TalaoDeVenda,
    it_TalaoDeDevolucao,
    it_AlienacaoDeAtivos,
    it_DevolucaoDeAtivos
};
// Fourteen enumerators against fourteen codes, CC through TR, by position; pm_Numerario, value 9,
// gives "NU", and TransferenciaBancaria, value 12, gives "TB".
enum tkInvoice_PaymentMechanism : uint8_t {
    pm_CartaoCredito,
    pmCartaoDebito,
    pm_ChequeBancario,
    pm_CreditoDocumentarioInternational,
    pm_CartaoOferta,
    pm_Compensacao,
    pm_DineroEletronico,
    pm_LetraComercial,
    pm_ReferenciaMultibanco,
    pm_Numerario,
    pm_Outros,
    pm_Permuta,
    TransferenciaBancaria,
    pm_TitulusDeCompensacao
};

// A bare holder with public fields and no checks; company, branch and customer each own one
// through a unique_ptr.
class kAddress
{
public:
    QString AddressDetail;
    QString City;
    QString PostalCode;
    QString Region;
    QString Country;
};

// Getters return const references into the object, valid only while it lives; setters store
// copies. The unique_ptr member makes the class movable but not copyable.
class kCompany
{
public:
    const QString& Id() const { return fId; }
    void SetId(const QString& aValue) { fId = aValue; }
    const QString& VATId() const { return fVATId; }
    void SetVATId(const QString& aValue) { fVATId = aValue; }
    const QString& TaxRegistrationNumber() const { return fTaxRegistrationNumber; }
    void SetTaxRegistrationNumber(const QString& aValue) { fTaxRegistrationNumber = aValue; }
    const QString& Code() const { return fCode; }
    void SetCode(const QString& aValue) { fCode = aValue; }
    const QString& Name() const { return fName; }
    void SetName(const QString& aValue) { fName = aValue; }
    const QString& BusinessName() const { return fBusinessName; }
    void SetBusinessName(const QString& aValue) { fBusinessName = aValue; }
    // Returns the owned address by reference, so edits through it change the company's own
    // address. The pointer is dereferenced without a check, so it must not be called on a
    // moved-from company, whose pointer is empty.
    kAddress& Address() { return *fAddress; }
    const kAddress& Address() const { return *fAddress; }

private:
    QString fId;
    QString fVATId;
    QString fTaxRegistrationNumber;
    QString fCode;
    QString fName;
    QString fBusinessName;
    // Allocated at construction so Address() has an object to return from the start.
    std::unique_ptr<kAddress> fAddress = std::make_unique<kAddress>();
};

// Same shape as kCompany: string fields, one owned address, move-only because of the unique_ptr.
class kBranch
{
public:
    const QString& Id() const { return fId; }
    void SetId(const QString& aValue) { fId = aValue; }
    const QString& Code() const { return fCode; }
    void SetCode(const QString& aValue) { fCode = aValue; }
    const QString& Name() const { return fName; }
    void SetName(const QString& aValue) { fName = aValue; }
    // Holds a string, not a reference to a kCompany object, so no link between the two types is
    // kept here.
    const QString& Company() const { return fCompany; }
    void SetCompany(const QString& aValue) { fCompany = aValue; }
    const QString& InvoiceDocumentType() const { return fInvoiceDocumentType; }
    void SetInvoiceDocumentType(const QString& aValue) { fInvoiceDocumentType = aValue; }
    const QString& CreditNoteDocumentType() const { return fCreditNoteDocumentType; }
    void SetCreditNoteDocumentType(const QString& aValue) { fCreditNoteDocumentType = aValue; }
    const QString& InvoiceSerieTemplate() const { return fInvoiceSerieTemplate; }
    void SetInvoiceSerieTemplate(const QString& aValue) { fInvoiceSerieTemplate = aValue; }
    const QString& CreditNoteSerieTemplate() const { return fCreditNoteSerieTemplate; }
    void SetCreditNoteSerieTemplate(const QString& aValue) { fCreditNoteSerieTemplate = aValue; }
    const QString& TaxCountryRegion() const { return fTaxCountryRegion; }
    void SetTaxCountryRegion(const QString& aValue) { fTaxCountryRegion = aValue; }
    // Dereferences the owned pointer unchecked, like kCompany::Address.
    kAddress& Address() { return *fAddress; }
    const kAddress& Address() const { return *fAddress; }

private:
    QString fId;
    QString fCode;
    QString fName;
    QString fCompany;
    QString fInvoiceDocumentType;
    QString fCreditNoteDocumentType;
    QString fInvoiceSerieTemplate;
    QString fCreditNoteSerieTemplate;
    QString fTaxCountryRegion;
    std::unique_ptr<kAddress> fAddress = std::make_unique<kAddress>();
};

// A customer; its key is the customer id, and its address is the billing address allocated at
// construction.
class kCustomer
{
public:
    const QString& CustomerId() const { return fCustomerId; }
    void SetCustomerId(const QString& aValue) { fCustomerId = aValue; }
    const QString& AccountId() const { return fAccountId; }
    void SetAccountId(const QString& aValue) { fAccountId = aValue; }
    const QString& CustomerTaxId() const { return fCustomerTaxId; }
    void SetCustomerTaxId(const QString& aValue) { fCustomerTaxId = aValue; }
    const QString& CompanyName() const { return fCompanyName; }
    void SetCompanyName(const QString& aValue) { fCompanyName = aValue; }
    bool SelfBillingIndicator() const { return fSelfBillingIndicator; }
    void SetSelfBillingIndicator(bool aValue) { fSelfBillingIndicator = aValue; }
    kAddress& BillingAddress() { return *fBillingAddress; }
    const kAddress& BillingAddress() const { return *fBillingAddress; }
    // Returns the same member as CustomerId, so the two can never disagree.
    const QString& Key() const { return fCustomerId; }

private:
    QString fCustomerId;
    QString fAccountId;
    QString fCustomerTaxId;
    QString fCompanyName;
    // Starts false until set.
    bool fSelfBillingIndicator = false;
    std::unique_ptr<kAddress> fBillingAddress = std::make_unique<kAddress>();
};

// A product whose key is its product code.
class kProduct
{
public:
    tkProduct_ProductType ProductType() const { return fProductType; }
    void SetProductType(tkProduct_ProductType aValue) { fProductType = aValue; }
    const QString& ProductCode() const { return fProductCode; }
    void SetProductCode(const QString& aValue) { fProductCode = aValue; }
    const QString& ProductDescription() const { return fProductDescription; }
    void SetProductDescription(const QString& aValue) { fProductDescription = aValue; }
    const QString& ProductNumberCode() const { return fProductNumberCode; }
    void SetProductNumberCode(const QString& aValue) { fProductNumberCode = aValue; }
    // Throws only for a value of 5 or more, which can only come from a cast.
    QString ProductTypeToString() const;   // raises "Unable to decode ProductType to string"
    // Returns the same member as ProductCode.
    const QString& Key() const { return fProductCode; }

private:
    // Defaults to pt_Produtos, so a fresh product converts to "P".
    tkProduct_ProductType fProductType = pt_Produtos;
    QString fProductCode;
    QString fProductDescription;
    QString fProductNumberCode;
};

// One row of the tax table, keyed by the free-text TaxCode. TaxPTCode, the enum, is a separate
// field and is not part of the key.
class kTaxTableEntry
{
public:
    const QString& TaxCode() const { return fTaxCode; }
    void SetTaxCode(const QString& aValue) { fTaxCode = aValue; }
    tkTaxTable_TaxType TaxType() const { return fTaxType; }
    void SetTaxType(tkTaxTable_TaxType aValue) { fTaxType = aValue; }
    const QString& TaxCountryRegion() const { return fTaxCountryRegion; }
    void SetTaxCountryRegion(const QString& aValue) { fTaxCountryRegion = aValue; }
    tkTaxTable_TaxPTCode TaxPTCode() const { return fTaxPTCode; }
    void SetTaxPTCode(tkTaxTable_TaxPTCode aValue) { fTaxPTCode = aValue; }
    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& aValue) { fDescription = aValue; }
    Currency TaxPercentage() const { return fTaxPercentage; }
    void SetTaxPercentage(Currency aValue) { fTaxPercentage = aValue; }
    Currency TaxAmount() const { return fTaxAmount; }
    void SetTaxAmount(Currency aValue) { fTaxAmount = aValue; }
    // Forwards the stored code to the static overload below, which also serves callers holding
    // only a bare enum, such as an invoice line's TaxPTCode.
    QString TaxPTCodeTostring() const { return TaxPTCodeTostring(fTaxPTCode); }
    static QString TaxPTCodeTostring(tkTaxTable_TaxPTCode aCode);   // raises "Unable to decode TaxCode to string"
    // Shares its code table with kInvoiceLine::TaxTypeTostring.
    QString TaxTypeTostring() const;                                // raises "Unable to decode TaxType to string"
    // Returns fTaxCode, the string set by SetTaxCode, not the TaxPTCode enumerator.
    const QString& Key() const { return fTaxCode; }

private:
    QString fTaxCode;
    // Defaults make a fresh entry convert to "IVA" and "RED".
    tkTaxTable_TaxType fTaxType = tt_IVA;
    QString fTaxCountryRegion;
    tkTaxTable_TaxPTCode fTaxPTCode = tc_Reduzida;
    QString fDescription;
    Currency fTaxPercentage;
    Currency fTaxAmount;
};

// One invoice line. It carries its own copies of the product and tax values rather than pointing
// at a kProduct or kTaxTableEntry, so changing those objects later does not change the line.
class kInvoiceLine
{
public:
    int LineNumber() const { return fLineNumber; }
    void SetLineNumber(int aValue) { fLineNumber = aValue; }
    const QString& ReferenceInvoiceNumber() const { return fReferenceInvoiceNumber; }
    void SetReferenceInvoiceNumber(const QString& aValue) { fReferenceInvoiceNumber = aValue; }
    TDateTime ReferenceInvoiceDate() const { return fReferenceInvoiceDate; }
    void SetReferenceInvoiceDate(TDateTime aValue) { fReferenceInvoiceDate = aValue; }
    const QString& ProductCode() const { return fProductCode; }
    void SetProductCode(const QString& aValue) { fProductCode = aValue; }
    const QString& ProductNumberCode() const { return fProductNumberCode; }
    void SetProductNumberCode(const QString& aValue) { fProductNumberCode = aValue; }
    const QString& ProductDescription() const { return fProductDescription; }
    void SetProductDescription(const QString& aValue) { fProductDescription = aValue; }
    Currency Quantity() const { return fQuantity; }
    void SetQuantity(Currency aValue) { fQuantity = aValue; }
    const QString& UnitOfMeasure() const { return fUnitOfMeasure; }
    void SetUnitOfMeasure(const QString& aValue) { fUnitOfMeasure = aValue; }
    Currency UnitPrice() const { return fUnitPrice; }
    void SetUnitPrice(Currency aValue) { fUnitPrice = aValue; }
    // The line's gross amount after discounts.
    Currency NetAmountVATIncluded() const { return fNetAmountVATIncluded; }
    void SetNetAmountVATIncluded(Currency aValue) { fNetAmountVATIncluded = aValue; }
    Currency TaxBase() const { return fTaxBase; }
    void SetTaxBase(Currency aValue) { fTaxBase = aValue; }
    TDateTime TaxPointDate() const { return fTaxPointDate; }
    void SetTaxPointDate(TDateTime aValue) { fTaxPointDate = aValue; }
    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& aValue) { fDescription = aValue; }
    // DebitAmount and CreditAmount are the only line values that kInvoice::TotalDebit and
    // TotalCredit add up.
    Currency DebitAmount() const { return fDebitAmount; }
    void SetDebitAmount(Currency aValue) { fDebitAmount = aValue; }
    Currency CreditAmount() const { return fCreditAmount; }
    void SetCreditAmount(Currency aValue) { fCreditAmount = aValue; }
    tkTaxTable_TaxType TaxType() const { return fTaxType; }
    void SetTaxType(tkTaxTable_TaxType aValue) { fTaxType = aValue; }
    const QString& TaxCountryRegion() const { return fTaxCountryRegion; }
    void SetTaxCountryRegion(const QString& aValue) { fTaxCountryRegion = aValue; }
    const QString& TaxCode() const { return fTaxCode; }
    void SetTaxCode(const QString& aValue) { fTaxCode = aValue; }
    tkTaxTable_TaxPTCode TaxPTCode() const { return fTaxPTCode; }
    void SetTaxPTCode(tkTaxTable_TaxPTCode aValue) { fTaxPTCode = aValue; }
    Currency TaxPercentage() const { return fTaxPercentage; }
    void SetTaxPercentage(Currency aValue) { fTaxPercentage = aValue; }
    Currency TaxAmount() const { return fTaxAmount; }
    void SetTaxAmount(Currency aValue) { fTaxAmount = aValue; }
    const QString& TaxExemptionReason() const { return fTaxExemptionReason; }
    void SetTaxExemptionReason(const QString& aValue) { fTaxExemptionReason = aValue; }
    const QString& TaxExemptionCode() const { return fTaxExemptionCode; }
    void SetTaxExemptionCode(const QString& aValue) { fTaxExemptionCode = aValue; }
    Currency SettlementAmount() const { return fSettlementAmount; }
    void SetSettlementAmount(Currency aValue) { fSettlementAmount = aValue; }
    const QStringList& ProductSerialNumbers() const { return fProductSerialNumbers; }
    // Uses the same table as kTaxTableEntry::TaxTypeTostring, so both write the same code for the
    // same enumerator.
    QString TaxTypeTostring() const;   // raises "Unable to decode TaxType to string"

private:
    // Starts at 0 until SetLineNumber is called; nothing here numbers lines automatically.
    int fLineNumber = 0;
    QString fReferenceInvoiceNumber;
    TDateTime fReferenceInvoiceDate;
    QString fProductCode;
    QString fProductNumberCode;
    QString fProductDescription;
    Currency fQuantity;
    QString fUnitOfMeasure;
    Currency fUnitPrice;
    Currency fNetAmountVATIncluded;
    Currency fTaxBase;
    TDateTime fTaxPointDate;
    QString fDescription;
    Currency fDebitAmount;
    Currency fCreditAmount;
    // Defaults to tt_IVA and tc_Reduzida, matching a fresh kTaxTableEntry.
    tkTaxTable_TaxType fTaxType = tt_IVA;
    QString fTaxCountryRegion;
    QString fTaxCode;
    tkTaxTable_TaxPTCode fTaxPTCode = tc_Reduzida;
    Currency fTaxPercentage;
    Currency fTaxAmount;
    QString fTaxExemptionReason;
    QString fTaxExemptionCode;
    Currency fSettlementAmount;
    QStringList fProductSerialNumbers;
};

// One payment entry of an invoice, held in kInvoice::Payments.
class kInvoicePayment
{
public:
    tkInvoice_PaymentMechanism PaymentMechanism() const { return fPaymentMechanism; }
    void SetPaymentMechanism(tkInvoice_PaymentMechanism aValue) { fPaymentMechanism = aValue; }
    Currency PaymentAmount() const { return fPaymentAmount; }
    void SetPaymentAmount(Currency aValue) { fPaymentAmount = aValue; }
    TDateTime PaymentDate() const { return fPaymentDate; }
    void SetPaymentDate(TDateTime aValue) { fPaymentDate = aValue; }
    QString PaymentMechanismToString() const;   // raises "Unable to decode PaymentMechanism to string"

private:
    // Defaults to pm_CartaoCredito, so an unset payment converts to "CC".
    tkInvoice_PaymentMechanism fPaymentMechanism = pm_CartaoCredito;
    Currency fPaymentAmount;
    TDateTime fPaymentDate;
};

using kCustomerList = kKeyedList<kCustomer>;
using kProductList = kKeyedList<kProduct>;
using kTaxTable = kKeyedList<kTaxTableEntry>;
using kBranchList = kOwningList<kBranch>;

// An invoice with its lines and payments. The debit and credit totals are computed from the lines
// on each call, while TaxPayable, NetTotal and GrossTotal are stored as given.
class kInvoice
{
public:
    const QString& InvoiceNo() const { return fInvoiceNo; }
    void SetInvoiceNo(const QString& aValue) { fInvoiceNo = aValue; }
    const QString& ATCUD() const { return fATCUD; }
    void SetATCUD(const QString& aValue) { fATCUD = aValue; }
    tkInvoice_DocumentStatus DocumentStatus() const { return fDocumentStatus; }
    void SetDocumentStatus(tkInvoice_DocumentStatus aValue) { fDocumentStatus = aValue; }
    TDateTime InvoiceStatusDate() const { return fInvoiceStatusDate; }
    void SetInvoiceStatusDate(TDateTime aValue) { fInvoiceStatusDate = aValue; }
    const QString& Reason() const { return fReason; }
    void SetReason(const QString& aValue) { fReason = aValue; }
    const QString& StatusSourceId() const { return fStatusSourceId; }
    void SetStatusSourceId(const QString& aValue) { fStatusSourceId = aValue; }
    tkInvoice_SourceBilling SourceBilling() const { return fSourceBilling; }
    void SetSourceBilling(tkInvoice_SourceBilling aValue) { fSourceBilling = aValue; }
    const QString& Hash() const { return fHash; }
    void SetHash(const QString& aValue) { fHash = aValue; }
    const QString& HashControl() const { return fHashControl; }
    void SetHashControl(const QString& aValue) { fHashControl = aValue; }
    TDateTime InvoiceDate() const { return fInvoiceDate; }
    void SetInvoiceDate(TDateTime aValue) { fInvoiceDate = aValue; }
    tkInvoice_InvoiceType InvoiceType() const { return fInvoiceType; }
    void SetInvoiceType(tkInvoice_InvoiceType aValue) { fInvoiceType = aValue; }
    bool SelfBillingIndicator() const { return fSelfBillingIndicator; }
    void SetSelfBillingIndicator(bool aValue) { fSelfBillingIndicator = aValue; }
    bool CashVATSchemeIndicator() const { return fCashVATSchemeIndicator; }
    void SetCashVATSchemeIndicator(bool aValue) { fCashVATSchemeIndicator = aValue; }
    bool ThirdPartiesBillingIndicator() const { return fThirdPartiesBillingIndicator; }
    void SetThirdPartiesBillingIndicator(bool aValue) { fThirdPartiesBillingIndicator = aValue; }
    const QString& SourceId() const { return fSourceId; }
    void SetSourceId(const QString& aValue) { fSourceId = aValue; }
    TDateTime SystemEntryDate() const { return fSystemEntryDate; }
    void SetSystemEntryDate(TDateTime aValue) { fSystemEntryDate = aValue; }
    const QString& CustomerId() const { return fCustomerId; }
    void SetCustomerId(const QString& aValue) { fCustomerId = aValue; }
    // Stored as set; adding or changing lines does not update these three values.
    Currency TaxPayable() const { return fTaxPayable; }
    void SetTaxPayable(Currency aValue) { fTaxPayable = aValue; }
    Currency NetTotal() const { return fNetTotal; }
    void SetNetTotal(Currency aValue) { fNetTotal = aValue; }
    Currency GrossTotal() const { return fGrossTotal; }
    void SetGrossTotal(Currency aValue) { fGrossTotal = aValue; }
    // The non-const overload is the way to add or edit lines; the const one is what the totals
    // read.
    kOwningList<kInvoiceLine>& Lines() { return fLines; }
    const kOwningList<kInvoiceLine>& Lines() const { return fLines; }
    kOwningList<kInvoicePayment>& Payments() { return fPayments; }
    const kOwningList<kInvoicePayment>& Payments() const { return fPayments; }

    QString DocumentStatusToString() const;   // raises "Unable to decode DocumentStatus to string"
    QString InvoiceTypeToString() const;      // raises "Unable to decode InvoiceType to string"
    QString SourceBillingToString() const;    // raises "Unable to decode SourceBilling to string"

    // The document's share of the file's totals: the sums of its lines' debit or credit amounts, nothing
    // for a cancelled ("A") or invoiced ("F") document.
    Currency TotalDebit() const;
    // Same rule as TotalDebit: lines with credits 20 and 30 give 50 unless the status is
    // ds_Anulado or ds_Faturado.
    Currency TotalCredit() const;

private:
    QString fInvoiceNo;
    QString fATCUD;
    // Defaults to ds_Normal, so a fresh invoice counts toward the totals.
    tkInvoice_DocumentStatus fDocumentStatus = ds_Normal;
    TDateTime fInvoiceStatusDate;
    QString fReason;
    QString fStatusSourceId;
    tkInvoice_SourceBilling fSourceBilling = sb_Produzido;
    QString fHash;
    QString fHashControl;
    TDateTime fInvoiceDate;
    tkInvoice_InvoiceType fInvoiceType = it_Fatura;
    bool fSelfBillingIndicator = false;
    bool fCashVATSchemeIndicator = false;
    bool fThirdPartiesBillingIndicator = false;
    QString fSourceId;
    TDateTime fSystemEntryDate;
    QString fCustomerId;
    Currency fTaxPayable;
    Currency fNetTotal;
    Currency fGrossTotal;
    // Members by value, so the lines and payments are destroyed together with the invoice.
    kOwningList<kInvoiceLine> fLines;
    kOwningList<kInvoicePayment> fPayments;
};

// An owning list of invoices whose elements are reached through pointers; it adds only the two
// file-wide totals.
class kInvoiceList : public kOwningList<kInvoice>
{
public:
    // Sums of the lines' debit or credit amounts over the invoices that are neither cancelled ("A")
    // nor invoiced ("F").
    Currency GetTotalDebit() const;
    // Calls each invoice's own total and adds the results: invoices with debits 100 (ds_Normal)
    // and 40 (ds_Anulado) give 100.
    Currency GetTotalCredit() const;
};
