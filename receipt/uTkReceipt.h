#pragma once

// The receipt model: one registered sales document as the point-of-sale side records it, with its
// lines, tax summary, payments and print-only messages; its XML form (the exchange format of the
// whole system) through kReceipt::Serialize and the two Deserialize; and krptUtil, the codes and
// node readers shared by the writer and the readers.
//
// Amounts on lines are tax-inclusive magnitudes: returns, redemptions and discounts are stored
// positive and GetAmount applies the sign.
//
// This header holds the two documents and includes the rest of the model: the enumerations
// (uTkReceipt_Types.h), the body lines (uTkReceipt_Lines.h), taxes and payments
// (uTkReceipt_TaxPayment.h), message lines (uTkReceipt_Messages.h) and the codes (uTkReceipt_Codes.h).

#include "Currency.h"
#include "TDateTime.h"
#include "uTkReceipt_Codes.h"
#include "uTkReceipt_Lines.h"
#include "uTkReceipt_Messages.h"
#include "uTkReceipt_TaxPayment.h"
#include "uTkReceipt_Types.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>

// One fiscal sales document. It owns its lists, and they own their lines, which keep a plain
// reference to the receipt: a receipt is neither copied nor moved.
class kReceipt
{
public:
    kReceipt() = default;
    kReceipt(const kReceipt&) = delete;
    kReceipt& operator=(const kReceipt&) = delete;

    // The receipt XML document: declaration and Receipt element, no whitespace between elements.
    QString Serialize() const;
    // Reads a parsed receipt XML document (root Receipt, or Receipt under the root) into this newly
    // created receipt. On failure the receipt holds what was read so far and is to be discarded.
    void Deserialize(const pugi::xml_document& aXmlDocument);

    Currency GetCalculatedAmount() const;                 // sum of the lines' amounts
    Currency GetTaxRate(const QString& aTaxCode) const;   // 0 when no tax line has the code
    // aAmount without the VAT of the tax code's VAT line; unchanged when there is none.
    Currency GetNetAmount(Currency aAmount, const QString& aTaxCode) const;
    // Spreads line-level and subtotal discounts over the item lines into their net amounts; the last
    // item line absorbs what differs from TotalAmount.
    void CalcLinesNetAmount();
    Currency TotalTaxableAmount() const;
    Currency TotalTaxAmount() const;
    Currency TotalQuantity() const;   // product lines of every kind, returns counted positive

    bool SupportSpecialChars() const { return fSupportSpecialChars; }
    void SetSupportSpecialChars(bool aValue) { fSupportSpecialChars = aValue; }
    const QString& Layout() const { return fLayout; }
    void SetLayout(const QString& aValue) { fLayout = aValue; }
    bool DefaultLayout() const { return fDefaultLayout; }
    void SetDefaultLayout(bool aValue) { fDefaultLayout = aValue; }
    TDateTime BusinessDate() const { return fBusinessDate; }
    void SetBusinessDate(TDateTime aValue) { fBusinessDate = aValue; }
    const QString& ReceiptNumber() const { return fReceiptNumber; }
    void SetReceiptNumber(const QString& aValue) { fReceiptNumber = aValue; }
    TDateTime ReceiptDateTime() const { return fReceiptDateTime; }
    void SetReceiptDateTime(TDateTime aValue) { fReceiptDateTime = aValue; }
    const QString& ReceiptZReportNumber() const { return fReceiptZReportNumber; }
    void SetReceiptZReportNumber(const QString& aValue) { fReceiptZReportNumber = aValue; }
    const QString& DeviceSerialNumber() const { return fDeviceSerialNumber; }
    void SetDeviceSerialNumber(const QString& aValue) { fDeviceSerialNumber = aValue; }
    tkReceiptType ReceiptType() const { return fReceiptType; }
    void SetReceiptType(tkReceiptType aValue) { fReceiptType = aValue; }
    const QString& ReceiptTypeDescription() const { return fReceiptTypeDescription; }
    void SetReceiptTypeDescription(const QString& aValue) { fReceiptTypeDescription = aValue; }
    const QString& ReceiptSubtype() const { return fReceiptSubType; }
    void SetReceiptSubtype(const QString& aValue) { fReceiptSubType = aValue; }
    const QString& InvoiceNumber() const { return fInvoiceNumber; }
    void SetInvoiceNumber(const QString& aValue) { fInvoiceNumber = aValue; }
    TDateTime InvoiceDateTime() const { return fInvoiceDateTime; }
    void SetInvoiceDateTime(TDateTime aValue) { fInvoiceDateTime = aValue; }
    const QString& ExternalReference() const { return fExternalReference; }
    void SetExternalReference(const QString& aValue) { fExternalReference = aValue; }
    const tkOriginalReceipt& OriginalReceipt() const { return fOriginalReceipt; }
    tkOriginalReceipt& OriginalReceipt() { return fOriginalReceipt; }
    void SetOriginalReceipt(const tkOriginalReceipt& aValue) { fOriginalReceipt = aValue; }
    const QString& CountryCode() const { return fCountryCode; }
    void SetCountryCode(const QString& aValue) { fCountryCode = aValue; }
    const QString& FiscalAreaCode() const { return fFiscalAreaCode; }
    void SetFiscalAreaCode(const QString& aValue) { fFiscalAreaCode = aValue; }
    const QString& CompanyCode() const { return fCompanyCode; }
    void SetCompanyCode(const QString& aValue) { fCompanyCode = aValue; }
    const QString& CompanyTaxCode() const { return fCompanyTaxCode; }
    void SetCompanyTaxCode(const QString& aValue) { fCompanyTaxCode = aValue; }
    const QString& StoreCode() const { return fStoreCode; }
    void SetStoreCode(const QString& aValue) { fStoreCode = aValue; }
    const QString& StoreAddress() const { return fStoreAddress; }
    void SetStoreAddress(const QString& aValue) { fStoreAddress = aValue; }
    const QString& StoreZipCode() const { return fStoreZipCode; }
    void SetStoreZipCode(const QString& aValue) { fStoreZipCode = aValue; }
    const QString& StoreCity() const { return fStoreCity; }
    void SetStoreCity(const QString& aValue) { fStoreCity = aValue; }
    const QString& TillCode() const { return fTillCode; }
    void SetTillCode(const QString& aValue) { fTillCode = aValue; }
    const QString& OperatorCode() const { return fOperatorCode; }
    void SetOperatorCode(const QString& aValue) { fOperatorCode = aValue; }
    const QString& ReceiptBarcode() const { return fReceiptBarcode; }
    void SetReceiptBarcode(const QString& aValue) { fReceiptBarcode = aValue; }
    const QString& CurrencyCode() const { return fCurrencyCode; }
    void SetCurrencyCode(const QString& aValue) { fCurrencyCode = aValue; }
    Currency TotalAmount() const { return fTotalAmount; }
    void SetTotalAmount(Currency aValue) { fTotalAmount = aValue; }
    Currency TipAmount() const { return fTipAmount; }
    void SetTipAmount(Currency aValue) { fTipAmount = aValue; }
    const QString& CustomerCode() const { return fCustomerCode; }
    void SetCustomerCode(const QString& aValue) { fCustomerCode = aValue; }
    const QString& CustomerCard() const { return fCustomerCard; }
    void SetCustomerCard(const QString& aValue) { fCustomerCard = aValue; }
    const QString& CustomerBusinessName() const { return fCustomerBusinessName; }
    void SetCustomerBusinessName(const QString& aValue) { fCustomerBusinessName = aValue; }
    const QString& CustomerName() const { return fCustomerName; }
    void SetCustomerName(const QString& aValue) { fCustomerName = aValue; }
    const QString& CustomerSurname() const { return fCustomerSurname; }
    void SetCustomerSurname(const QString& aValue) { fCustomerSurname = aValue; }
    const QString& CustomerAddress() const { return fCustomerAddress; }
    void SetCustomerAddress(const QString& aValue) { fCustomerAddress = aValue; }
    const QString& CustomerZipCode() const { return fCustomerZipCode; }
    void SetCustomerZipCode(const QString& aValue) { fCustomerZipCode = aValue; }
    const QString& CustomerCity() const { return fCustomerCity; }
    void SetCustomerCity(const QString& aValue) { fCustomerCity = aValue; }
    const QString& CustomerProvince() const { return fCustomerProvince; }
    void SetCustomerProvince(const QString& aValue) { fCustomerProvince = aValue; }
    const QString& CustomerCountry() const { return fCustomerCountry; }
    void SetCustomerCountry(const QString& aValue) { fCustomerCountry = aValue; }
    const QString& CustomerCountryDescription() const { return fCustomerCountryDescription; }
    void SetCustomerCountryDescription(const QString& aValue) { fCustomerCountryDescription = aValue; }
    TDateTime CustomerDateOfBirth() const { return fCustomerDateOfBirth; }
    void SetCustomerDateOfBirth(TDateTime aValue) { fCustomerDateOfBirth = aValue; }
    const QString& CustomerTaxCode() const { return fCustomerTaxCode; }
    void SetCustomerTaxCode(const QString& aValue) { fCustomerTaxCode = aValue; }
    const QString& CustomerFiscalCode() const { return fCustomerFiscalCode; }
    void SetCustomerFiscalCode(const QString& aValue) { fCustomerFiscalCode = aValue; }
    const QString& CustomerIdNumber() const { return fCustomerIdNumber; }
    void SetCustomerIdNumber(const QString& aValue) { fCustomerIdNumber = aValue; }
    const QString& LotteryIdCode() const { return fLotteryIdCode; }
    void SetLotteryIdCode(const QString& aValue) { fLotteryIdCode = aValue; }
    kReceiptMessageLines& LeaderLines() { return fLeaderLines; }
    const kReceiptMessageLines& LeaderLines() const { return fLeaderLines; }
    kReceiptLines& Lines() { return fLines; }
    const kReceiptLines& Lines() const { return fLines; }
    kReceiptPaymentLines& PaymentLines() { return fPayments; }
    const kReceiptPaymentLines& PaymentLines() const { return fPayments; }
    kReceiptTaxLines& Taxes() { return fTaxes; }
    const kReceiptTaxLines& Taxes() const { return fTaxes; }
    kReceiptMessageLines& TrailerMessages() { return fTrailerMessages; }
    const kReceiptMessageLines& TrailerMessages() const { return fTrailerMessages; }
    bool ToBeInvoiced() const { return fToBeInvoiced; }
    void SetToBeInvoiced(bool aValue) { fToBeInvoiced = aValue; }
    bool SendByEmail() const { return fSendByEmail; }
    void SetSendByEmail(bool aValue) { fSendByEmail = aValue; }
    const QString& EmailReference() const { return fEmailReference; }
    void SetEmailReference(const QString& aValue) { fEmailReference = aValue; }
    const QString& EmailRecipients() const { return fEmailRecipients; }
    void SetEmailRecipients(const QString& aValue) { fEmailRecipients = aValue; }
    bool PrintReceipt() const { return fPrintReceipt; }
    void SetPrintReceipt(bool aValue) { fPrintReceipt = aValue; }
    QStringList& Headers() { return fHeaders; }
    const QStringList& Headers() const { return fHeaders; }

private:
    bool fSupportSpecialChars = false;
    QString fLayout;
    bool fDefaultLayout = false;
    TDateTime fBusinessDate;
    QString fReceiptNumber;
    TDateTime fReceiptDateTime;
    QString fReceiptZReportNumber;
    QString fDeviceSerialNumber;
    tkReceiptType fReceiptType = rt_Sale;
    QString fReceiptTypeDescription;
    QString fReceiptSubType;
    QString fInvoiceNumber;
    TDateTime fInvoiceDateTime;
    QString fExternalReference;
    tkOriginalReceipt fOriginalReceipt;
    QString fCountryCode;
    QString fFiscalAreaCode;
    QString fCompanyCode;
    QString fCompanyTaxCode;
    QString fStoreCode;
    QString fStoreAddress;
    QString fStoreZipCode;
    QString fStoreCity;
    QString fTillCode;
    QString fOperatorCode;
    QString fReceiptBarcode;
    QString fCurrencyCode;
    Currency fTotalAmount;
    Currency fTipAmount;
    QString fCustomerCode;
    QString fCustomerCard;
    QString fCustomerBusinessName;
    QString fCustomerName;
    QString fCustomerSurname;
    QString fCustomerAddress;
    QString fCustomerZipCode;
    QString fCustomerCity;
    QString fCustomerProvince;
    QString fCustomerCountry;
    QString fCustomerCountryDescription;
    TDateTime fCustomerDateOfBirth;
    QString fCustomerTaxCode;
    QString fCustomerFiscalCode;
    QString fCustomerIdNumber;
    QString fLotteryIdCode;
    kReceiptMessageLines fLeaderLines;
    kReceiptLines fLines;
    kReceiptPaymentLines fPayments;
    kReceiptTaxLines fTaxes;
    kReceiptMessageLines fTrailerMessages;
    bool fToBeInvoiced = false;
    bool fSendByEmail = false;
    QString fEmailReference;
    QString fEmailRecipients;
    bool fPrintReceipt = false;
    QStringList fHeaders;
};

// A non-fiscal receipt: a print document of message lines in a header, a body and a footer.
class kNFReceipt
{
public:
    kNFReceipt() = default;
    kNFReceipt(const kNFReceipt&) = delete;
    kNFReceipt& operator=(const kNFReceipt&) = delete;

    // Reads the NFReceipt element under the root of a parsed document into this newly created
    // non-fiscal receipt.
    void Deserialize(const pugi::xml_document& aXmlDocument);

    bool SupportSpecialChars() const { return fSupportSpecialChars; }
    void SetSupportSpecialChars(bool aValue) { fSupportSpecialChars = aValue; }
    const QString& Layout() const { return fLayout; }
    void SetLayout(const QString& aValue) { fLayout = aValue; }
    bool DefaultLayout() const { return fDefaultLayout; }
    const QString& ReceiptNumber() const { return fReceiptNumber; }
    TDateTime ReceiptDateTime() const { return fReceiptDateTime; }
    const QString& CountryCode() const { return fCountryCode; }
    const QString& CompanyCode() const { return fCompanyCode; }
    const QString& CompanyTaxCode() const { return fCompanyTaxCode; }
    const QString& StoreCode() const { return fStoreCode; }
    const QString& TillCode() const { return fTillCode; }
    const QString& OperatorCode() const { return fOperatorCode; }
    const kReceiptMessageLines& HeaderLines() const { return fHeaderLines; }
    const kReceiptMessageLines& Lines() const { return fLines; }
    const kReceiptMessageLines& FooterLines() const { return fFooterLines; }

private:
    friend class kReceiptXml;
    bool fSupportSpecialChars = false;
    QString fLayout;
    bool fDefaultLayout = false;
    QString fReceiptNumber;
    TDateTime fReceiptDateTime;
    QString fCountryCode;
    QString fCompanyCode;
    QString fCompanyTaxCode;
    QString fStoreCode;
    QString fTillCode;
    QString fOperatorCode;
    kReceiptMessageLines fHeaderLines;
    kReceiptMessageLines fLines;
    kReceiptMessageLines fFooterLines;
};
