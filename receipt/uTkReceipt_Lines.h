/*
 * Declares the body lines of a receipt as one class tree rooted in kReceiptLine. Its protected
 * constructor takes the line type, so each concrete class fixes its own rlt_ value and the
 * intermediate classes pass a protected constructor on to their subclasses. Every line reports its
 * signed share of the total through GetAmount: sales and collected amounts add, returns and
 * redemptions negate the sale amount they inherit, discounts subtract Amount, markups override
 * that back to plus, and subtotal and text lines add nothing. Static Build factories create a line
 * bound to a receipt for the caller to append, kReceiptXml fills private fields directly when
 * reading, and kReceipt writes the net amounts.
 */
#pragma once

// Part of the receipt model (include uTkReceipt.h): the lines of the document body and their list.

#include "Currency.h"
#include "uTK_OwningList.h"
#include "uTkReceipt_Types.h"

#include <QString>
#include <memory>
#include <type_traits>

// The base of all lines. The line type is fixed by the class, so that a line's type always tells
// its fields; the net amounts are written only by kReceipt::CalcLinesNetAmount.
class kReceiptLine
{
public:
    // Copying is deleted: a line is created once by a factory or the reader and then held by its
    // list.
    virtual ~kReceiptLine() = default;
    kReceiptLine(const kReceiptLine&) = delete;
    kReceiptLine& operator=(const kReceiptLine&) = delete;

    kReceipt* Owner() const { return fOwner; }
    tkReceiptLineType LineType() const { return fLineType; }
    const QString& AdditionalInfo() const { return fAdditionalInfo; }
    Currency NetAmount() const { return fNetAmount; }
    Currency NetAmountNoSubTotalDiscounts() const { return fNetAmountNoSubTotalDiscounts; }
    Currency TotalNoSubTotalDiscounts() const { return fTotalNoSubTotalDiscounts; }

    // The line's signed contribution to the document's total.
    virtual Currency GetAmount() const = 0;

protected:
    // Each public constructor passes its own rlt_ value here, which is how LineType stays tied to
    // the concrete class.
    kReceiptLine(kReceipt* aOwner, tkReceiptLineType aLineType) : fOwner(aOwner), fLineType(aLineType) {}
    void SetAdditionalInfo(const QString& aValue) { fAdditionalInfo = aValue; }
    // A description as stored when the owner supports special characters, normalised otherwise.
    QString ForPrinter(const QString& aDescription) const;

private:
    // kReceipt is the only class that writes the three net amount fields below.
    friend class kReceipt;
    kReceipt* fOwner;
    tkReceiptLineType fLineType;
    QString fAdditionalInfo;
    Currency fNetAmount;
    Currency fNetAmountNoSubTotalDiscounts;
    Currency fTotalNoSubTotalDiscounts;
};

class kReceiptLineProductSale : public kReceiptLine
{
public:
    // Delegates to the protected constructor with rlt_ProductSale; returns and weighted sales use
    // that constructor with their own type.
    explicit kReceiptLineProductSale(kReceipt* aOwner) : kReceiptLineProductSale(aOwner, rlt_ProductSale) {}
    // A new product sale owned by aReceipt, not yet added to its lines.
    static std::unique_ptr<kReceiptLineProductSale> Build(kReceipt* aReceipt, const QString& aCode,
                                                          const QString& aDescription, Currency aQuantity,
                                                          const QString& aUOM, const QString& aDepartment,
                                                          const QString& aTaxCode, Currency aPrice, Currency aAmount,
                                                          const QString& aAdditionalInfo, const QString& aVoucherCode);

    const QString& Code() const { return fCode; }
    void SetCode(const QString& aValue) { fCode = aValue; }
    // The stored description is kept raw, and ForPrinter adapts it on each read.
    QString Description() const { return ForPrinter(fDescription); }
    void SetDescription(const QString& aValue) { fDescription = aValue; }
    Currency Quantity() const { return fQuantity; }
    void SetQuantity(Currency aValue) { fQuantity = aValue; }
    const QString& UOM() const { return fUOM; }
    void SetUOM(const QString& aValue) { fUOM = aValue; }
    const QString& Department() const { return fDepartment; }
    void SetDepartment(const QString& aValue) { fDepartment = aValue; }
    const QString& TaxCode() const { return fTaxCode; }
    void SetTaxCode(const QString& aValue) { fTaxCode = aValue; }
    Currency Price() const { return fPrice; }
    void SetPrice(Currency aValue) { fPrice = aValue; }
    Currency Amount() const { return fAmount; }
    void SetAmount(Currency aValue) { fAmount = aValue; }
    bool FreeOfCharge() const { return fFreeOfCharge; }
    void SetFreeOfCharge(bool aValue) { fFreeOfCharge = aValue; }
    tkReceiptLineAttribute Attribute() const { return fAttribute; }
    void SetAttribute(tkReceiptLineAttribute aValue) { fAttribute = aValue; }
    const QString& VoucherCode() const { return fVoucherCode; }
    void SetVoucherCode(const QString& aValue) { fVoucherCode = aValue; }

    // The total uses Amount, not Price times Quantity: with quantity 2, price 1.50 and amount 2.70
    // the line contributes 2.70, and nothing when FreeOfCharge is set.
    Currency GetAmount() const override { return fFreeOfCharge ? Currency() : fAmount; }

protected:
    kReceiptLineProductSale(kReceipt* aOwner, tkReceiptLineType aLineType) : kReceiptLine(aOwner, aLineType) {}

private:
    // The reader sets the private fields directly, including those with setters.
    friend class kReceiptXml;
    QString fCode;
    QString fDescription;
    Currency fQuantity;
    QString fUOM;
    QString fDepartment;
    QString fTaxCode;
    Currency fPrice;
    Currency fAmount;
    bool fFreeOfCharge = false;
    // A new sale counts as a product until the reader or SetAttribute changes it.
    tkReceiptLineAttribute fAttribute = rla_Product;
    QString fVoucherCode;
};

class kReceiptLineProductReturn : public kReceiptLineProductSale
{
public:
    explicit kReceiptLineProductReturn(kReceipt* aOwner) : kReceiptLineProductSale(aOwner, rlt_ProductReturn) {}
    // Negates the sale rule, so an amount of 5.00 gives -5.00 and a free-of-charge return still
    // gives nothing.
    Currency GetAmount() const override { return -kReceiptLineProductSale::GetAmount(); }
};

class kReceiptLineWeightedProductSale : public kReceiptLineProductSale
{
public:
    explicit kReceiptLineWeightedProductSale(kReceipt* aOwner)
        : kReceiptLineProductSale(aOwner, rlt_WeightedProductSale)
    {
    }
    // Read-only to callers; only kReceiptXml sets the tare, and the amount rule is the inherited
    // sale rule.
    Currency Tare() const { return fTare; }

private:
    friend class kReceiptXml;
    Currency fTare;
};

// Every field is read-only and filled by kReceiptXml; the whole Amount is added to the total.
class kReceiptLineCollectAmount : public kReceiptLine
{
public:
    explicit kReceiptLineCollectAmount(kReceipt* aOwner) : kReceiptLine(aOwner, rlt_CollectAmount) {}
    QString Description() const { return ForPrinter(fDescription); }
    const QString& Department() const { return fDepartment; }
    const QString& TaxCode() const { return fTaxCode; }
    Currency Amount() const { return fAmount; }
    Currency GetAmount() const override { return fAmount; }

private:
    friend class kReceiptXml;
    QString fDescription;
    QString fDepartment;
    QString fTaxCode;
    Currency fAmount;
};

// What vouchers and gift cards have in common: a coded card of a price, sold or redeemed, charged
// or given free.
class kReceiptLineCard : public kReceiptLine
{
public:
    const QString& Code() const { return fCode; }
    QString Description() const { return ForPrinter(fDescription); }
    Currency Price() const { return fPrice; }
    const QString& Department() const { return fDepartment; }
    const QString& TaxCode() const { return fTaxCode; }
    bool FreeOfCharge() const { return fFreeOfCharge; }
    void SetFreeOfCharge(bool aValue) { fFreeOfCharge = aValue; }
    // A charged card of price 10.00 contributes 10.00; the redemption classes negate this value.
    Currency GetAmount() const override { return fFreeOfCharge ? Currency() : fPrice; }

protected:
    using kReceiptLine::kReceiptLine;
    // These setters stay protected here; only the gift card classes make them public, so a voucher
    // sale built by the reader cannot be edited apart from FreeOfCharge.
    void SetCode(const QString& aValue) { fCode = aValue; }
    void SetDescription(const QString& aValue) { fDescription = aValue; }
    void SetPrice(Currency aValue) { fPrice = aValue; }
    void SetDepartment(const QString& aValue) { fDepartment = aValue; }
    void SetTaxCode(const QString& aValue) { fTaxCode = aValue; }

private:
    friend class kReceiptXml;
    QString fCode;
    QString fDescription;
    Currency fPrice;
    QString fDepartment;
    QString fTaxCode;
    bool fFreeOfCharge = false;
};

// The reader fills a voucher line; FreeOfCharge is its one writable property. A program builds a redemption.
class kReceiptLineVoucherSale : public kReceiptLineCard
{
public:
    // Its protected constructor lets the redemption reuse this class with rlt_VoucherRedeem.
    explicit kReceiptLineVoucherSale(kReceipt* aOwner) : kReceiptLineCard(aOwner, rlt_VoucherSale) {}

protected:
    using kReceiptLineCard::kReceiptLineCard;
};

class kReceiptLineVoucherRedeem : public kReceiptLineVoucherSale
{
public:
    explicit kReceiptLineVoucherRedeem(kReceipt* aOwner) : kReceiptLineVoucherSale(aOwner, rlt_VoucherRedeem) {}
    // A new voucher redemption owned by aReceipt, not yet added to its lines.
    static std::unique_ptr<kReceiptLineVoucherRedeem> Build(kReceipt* aReceipt, const QString& aCode,
                                                            const QString& aDescription, Currency aPrice);
    // Calls the card rule directly: a charged voucher of 10.00 gives -10.00, and a free one gives
    // nothing.
    Currency GetAmount() const override { return -kReceiptLineCard::GetAmount(); }
};

class kReceiptLineGiftCardSale : public kReceiptLineCard
{
public:
    explicit kReceiptLineGiftCardSale(kReceipt* aOwner) : kReceiptLineCard(aOwner, rlt_GiftCardSale) {}
    // A new gift card sale owned by aReceipt, not yet added to its lines.
    static std::unique_ptr<kReceiptLineGiftCardSale> Build(kReceipt* aReceipt, const QString& aCode,
                                                           const QString& aDescription, const QString& aDepartment,
                                                           const QString& aTaxCode, Currency aPrice,
                                                           const QString& aAdditionalInfo);

    using kReceiptLineCard::SetCode;
    using kReceiptLineCard::SetDepartment;
    using kReceiptLineCard::SetDescription;
    using kReceiptLineCard::SetPrice;
    using kReceiptLineCard::SetTaxCode;
    // A plain string that is only stored and returned here; the redemption factory sets it.
    const QString& TaxMode() const { return fTaxMode; }
    void SetTaxMode(const QString& aValue) { fTaxMode = aValue; }

protected:
    using kReceiptLineCard::kReceiptLineCard;
    // Protected, so only the factories of this class and of the redemption use it.
    void Assign(const QString& aCode, const QString& aDescription, const QString& aDepartment, const QString& aTaxCode,
                Currency aPrice, const QString& aAdditionalInfo);

private:
    QString fTaxMode;
};

class kReceiptLineGiftCardRedeem : public kReceiptLineGiftCardSale
{
public:
    // Deriving from the sale class gives the redemption the public setters and the tax mode.
    explicit kReceiptLineGiftCardRedeem(kReceipt* aOwner) : kReceiptLineGiftCardSale(aOwner, rlt_GiftCardRedeem) {}
    // A new gift card redemption owned by aReceipt, not yet added to its lines.
    static std::unique_ptr<kReceiptLineGiftCardRedeem> Build(kReceipt* aReceipt, const QString& aCode,
                                                             const QString& aDescription, const QString& aDepartment,
                                                             const QString& aTaxCode, Currency aPrice,
                                                             const QString& aTaxMode, const QString& aAdditionalInfo);
    // Negates the card rule just as the voucher redemption does.
    Currency GetAmount() const override { return -kReceiptLineCard::GetAmount(); }
};

class kReceiptLineSubtotal : public kReceiptLine
{
public:
    explicit kReceiptLineSubtotal(kReceipt* aOwner) : kReceiptLine(aOwner, rlt_SubTotal) {}
    Currency Amount() const { return fAmount; }
    void SetAmount(Currency aValue) { fAmount = aValue; }
    // The subtotal adds nothing to the total; its stored Amount is kept apart from that sum.
    Currency GetAmount() const override { return Currency(); }

private:
    Currency fAmount;
};

class kReceiptLineText : public kReceiptLine
{
public:
    explicit kReceiptLineText(kReceipt* aOwner) : kReceiptLine(aOwner, rlt_Text) {}
    QString Description() const { return ForPrinter(fDescription); }
    void SetDescription(const QString& aValue) { fDescription = aValue; }
    // A text line only prints and adds nothing to the total.
    Currency GetAmount() const override { return Currency(); }

private:
    friend class kReceiptXml;
    QString fDescription;
};

// What discounts and markups have in common. A markup counts as a discount of the opposite sign;
// the producer has worked out Amount, and only Amount counts.
class kReceiptLineDiscount : public kReceiptLine
{
public:
    QString Description() const { return ForPrinter(fDescription); }
    Currency Amount() const { return fAmount; }
    const QString& ReasonCode() const { return fReasonCode; }
    const QString& ReasonNote() const { return fReasonNote; }
    // A discount with Amount 2.00 lowers the total by 2.00; markup classes override this to return
    // Amount unchanged.
    Currency GetAmount() const override { return -fAmount; }

protected:
    using kReceiptLine::kReceiptLine;
    // The values given to a Build factory.
    void Assign(const QString& aDescription, Currency aAmount, const QString& aReasonCode, const QString& aReasonNote,
                const QString& aAdditionalInfo);

private:
    friend class kReceiptXml;
    QString fDescription;
    Currency fAmount;
    QString fReasonCode;
    QString fReasonNote;
};

// A discount of an amount on the item line before it; markups and subtotal discounts derive from it.
class kReceiptLineDiscountAmount : public kReceiptLineDiscount
{
public:
    explicit kReceiptLineDiscountAmount(kReceipt* aOwner) : kReceiptLineDiscount(aOwner, rlt_DiscountAmount) {}
    // A new line of class TLine (this class or one derived from it, such as a markup) owned by
    // aReceipt, not yet added to its lines.
    template <class TLine = kReceiptLineDiscountAmount>
    static std::unique_ptr<TLine> Build(kReceipt* aReceipt, const QString& aDescription, Currency aAmount,
                                        const QString& aReasonCode, const QString& aReasonNote,
                                        const QString& aAdditionalInfo)
    {
        // TLine must be this class or a derived one and must have a public constructor taking a
        // kReceipt pointer, which every markup and subtotal variant declares.
        static_assert(std::is_base_of_v<kReceiptLineDiscountAmount, TLine>);
        auto line = std::make_unique<TLine>(aReceipt);
        line->Assign(aDescription, aAmount, aReasonCode, aReasonNote, aAdditionalInfo);
        return line;
    }

protected:
    using kReceiptLineDiscount::kReceiptLineDiscount;
};

// A discount given as a percentage; Percentage is informative only.
class kReceiptLineDiscountPercentage : public kReceiptLineDiscount
{
public:
    explicit kReceiptLineDiscountPercentage(kReceipt* aOwner) : kReceiptLineDiscount(aOwner, rlt_DiscountPercentage) {}
    // A new line of class TLine (this class or one derived from it) owned by aReceipt, not yet added
    // to its lines.
    template <class TLine = kReceiptLineDiscountPercentage>
    static std::unique_ptr<TLine> Build(kReceipt* aReceipt, const QString& aDescription, Currency aPercentage,
                                        Currency aAmount, const QString& aReasonCode, const QString& aReasonNote,
                                        const QString& aAdditionalInfo)
    {
        static_assert(std::is_base_of_v<kReceiptLineDiscountPercentage, TLine>);
        auto line = std::make_unique<TLine>(aReceipt);
        line->Assign(aDescription, aAmount, aReasonCode, aReasonNote, aAdditionalInfo);
        // The cast names fPercentage through this class, where it is declared; named through a
        // derived TLine, the private field would be out of reach.
        static_cast<kReceiptLineDiscountPercentage&>(*line).fPercentage = aPercentage;
        return line;
    }

    Currency Percentage() const { return fPercentage; }

protected:
    using kReceiptLineDiscount::kReceiptLineDiscount;

private:
    friend class kReceiptXml;
    Currency fPercentage;
};

// Has a public constructor for the discount and a protected one that the markup on subtotal reuses
// with its own type.
class kReceiptLineDiscountAmountOnSubTotal : public kReceiptLineDiscountAmount
{
public:
    explicit kReceiptLineDiscountAmountOnSubTotal(kReceipt* aOwner)
        : kReceiptLineDiscountAmount(aOwner, rlt_DiscountAmountOnSubtotal)
    {
    }

protected:
    using kReceiptLineDiscountAmount::kReceiptLineDiscountAmount;
};

class kReceiptLineDiscountPercentageOnSubTotal : public kReceiptLineDiscountPercentage
{
public:
    explicit kReceiptLineDiscountPercentageOnSubTotal(kReceipt* aOwner)
        : kReceiptLineDiscountPercentage(aOwner, rlt_DiscountPercentageOnSubTotal)
    {
    }

protected:
    using kReceiptLineDiscountPercentage::kReceiptLineDiscountPercentage;
};

class kReceiptLineMarkupAmount : public kReceiptLineDiscountAmount
{
public:
    explicit kReceiptLineMarkupAmount(kReceipt* aOwner) : kReceiptLineDiscountAmount(aOwner, rlt_MarkupAmount) {}
    // Overrides the discount's negation, so a markup with Amount 3.00 raises the total by 3.00.
    Currency GetAmount() const override { return Amount(); }
};

class kReceiptLineMarkupPercentage : public kReceiptLineDiscountPercentage
{
public:
    explicit kReceiptLineMarkupPercentage(kReceipt* aOwner)
        : kReceiptLineDiscountPercentage(aOwner, rlt_MarkupPercentage)
    {
    }
    // Same sign rule as the markup amount, with the percentage kept only for information.
    Currency GetAmount() const override { return Amount(); }
};

class kReceiptLineMarkupAmountOnSubTotal : public kReceiptLineDiscountAmountOnSubTotal
{
public:
    explicit kReceiptLineMarkupAmountOnSubTotal(kReceipt* aOwner)
        : kReceiptLineDiscountAmountOnSubTotal(aOwner, rlt_MarkupAmountOnSubtotal)
    {
    }
    // Raises the total by Amount, overriding the subtotal discount it derives from.
    Currency GetAmount() const override { return Amount(); }
};

class kReceiptLineMarkupPercentageOnSubTotal : public kReceiptLineDiscountPercentageOnSubTotal
{
public:
    explicit kReceiptLineMarkupPercentageOnSubTotal(kReceipt* aOwner)
        : kReceiptLineDiscountPercentageOnSubTotal(aOwner, rlt_MarkupPercentageOnSubTotal)
    {
    }
    // Raises the total by Amount, overriding the percentage subtotal discount it derives from.
    Currency GetAmount() const override { return Amount(); }
};

// Holds lines through their base class, so GetAmount resolves to each line's own sign rule when
// the lines are summed.
class kReceiptLines : public kOwningList<kReceiptLine>
{};
