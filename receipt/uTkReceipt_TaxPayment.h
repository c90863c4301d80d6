#pragma once

// Part of the receipt model (include uTkReceipt.h): the tax summary and the payments, with their lists.

#include "Currency.h"
#include "uTK_OwningList.h"
#include "uTkReceipt_Types.h"

#include <QString>
#include <memory>

class kReceiptTaxLine
{
public:
    explicit kReceiptTaxLine(kReceipt* aOwner) : fOwner(aOwner) {}
    // A new tax line owned by aReceipt, not yet added to its taxes: what a till writes when it
    // records a document.
    static std::unique_ptr<kReceiptTaxLine> Build(kReceipt* aReceipt, tkReceiptTaxType aTaxType,
                                                  const QString& aTaxCode, const QString& aTaxDescription,
                                                  Currency aTaxRate, Currency aTaxableAmount, Currency aTaxAmount,
                                                  Currency aTotalAmount);
    kReceipt* Owner() const { return fOwner; }
    tkReceiptTaxType TaxType() const { return fTaxType; }
    const QString& TaxCode() const { return fTaxCode; }
    const QString& TaxDescription() const { return fTaxDescription; }
    Currency TaxRate() const { return fTaxRate; }   // a percentage such as 23
    Currency TaxableAmount() const { return fTaxableAmount; }
    Currency TaxAmount() const { return fTaxAmount; }
    Currency TotalAmount() const { return fTotalAmount; }

private:
    friend class kReceiptXml;
    kReceipt* fOwner;
    tkReceiptTaxType fTaxType = tt_VAT;
    QString fTaxCode;
    QString fTaxDescription;
    Currency fTaxRate;
    Currency fTaxableAmount;
    Currency fTaxAmount;
    Currency fTotalAmount;
};

// Inside this class the money type is spelled ::Currency, since the property Currency (the currency
// code of the payment) takes the plain name.
class kReceiptPaymentLine
{
public:
    explicit kReceiptPaymentLine(kReceipt* aOwner) : fOwner(aOwner) {}
    kReceipt* Owner() const { return fOwner; }
    tkReceiptPaymentType PaymentType() const { return fPaymentType; }
    void SetPaymentType(tkReceiptPaymentType aValue) { fPaymentType = aValue; }
    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& aValue) { fDescription = aValue; }
    ::Currency Amount() const { return fAmount; }
    void SetAmount(::Currency aValue) { fAmount = aValue; }
    const QString& Currency() const { return fCurrency; }
    void SetCurrency(const QString& aValue) { fCurrency = aValue; }
    ::Currency Quantity() const { return fQuantity; }
    void SetQuantity(::Currency aValue) { fQuantity = aValue; }
    ::Currency UnitPrice() const { return fUnitPrice; }
    void SetUnitPrice(::Currency aValue) { fUnitPrice = aValue; }

private:
    kReceipt* fOwner;
    tkReceiptPaymentType fPaymentType = rpt_Cash;
    QString fDescription;
    ::Currency fAmount;
    QString fCurrency;
    ::Currency fQuantity;
    ::Currency fUnitPrice;
};

class kReceiptTaxLines : public kOwningList<kReceiptTaxLine>
{
public:
    // The first tax line with exactly this code (case-sensitive); nullptr when there is none.
    kReceiptTaxLine* GetByTaxCode(const QString& aCode) const;
    // Sums over the tax lines whose rate equals aTaxRate exactly.
    Currency GetTaxableAmountByTaxRate(Currency aTaxRate) const;
    Currency GetTaxAmountByTaxRate(Currency aTaxRate) const;
    Currency Amount() const;   // sum of the tax amounts
};

class kReceiptPaymentLines : public kOwningList<kReceiptPaymentLine>
{
public:
    Currency TotalAmount() const;   // what was paid: change lines are left out
};
