// Sums, tax lookups and the spreading of discounts over the item lines.
#include "uTkReceipt.h"

#include "uTK_Base.h"

namespace {

// An item line is any type whose value is at or below rlt_GiftCardRedeem in tkReceiptLineType, or
// a collect-amount line; a type added to the enumeration before rlt_GiftCardRedeem becomes an item
// line here.
bool IsItemLine(const kReceiptLine& aLine)
{
    return aLine.LineType() <= rlt_GiftCardRedeem || aLine.LineType() == rlt_CollectAmount;
}

// Discounts and markups that belong to the item line before them: CalcLinesNetAmount adds their
// whole amount to that line.
bool IsLineDiscount(const kReceiptLine& aLine)
{
    switch (aLine.LineType()) {
    case rlt_DiscountAmount:
    case rlt_DiscountPercentage:
    case rlt_MarkupAmount:
    case rlt_MarkupPercentage: return true;
    default: return false;
    }
}

// Discounts and markups on the subtotal, which CalcLinesNetAmount shares out over the earlier item
// lines in proportion to their net amounts.
bool IsSubtotalDiscount(const kReceiptLine& aLine)
{
    switch (aLine.LineType()) {
    case rlt_DiscountAmountOnSubtotal:
    case rlt_DiscountPercentageOnSubTotal:
    case rlt_MarkupAmountOnSubtotal:
    case rlt_MarkupPercentageOnSubTotal: return true;
    default: return false;
    }
}

// The exact sum of aValue over the items of aList.
template <class TList, class F>
Currency SumOf(const TList& aList, F aValue)
{
    Currency sum;
    for (const auto& item : aList)
        sum += aValue(*item);
    return sum;
}

}

// The first tax line whose code equals aCode exactly, letter case included; null when none does.
kReceiptTaxLine* kReceiptTaxLines::GetByTaxCode(const QString& aCode) const
{
    for (const auto& tax : *this)
        if (tax->TaxCode() == aCode)
            return tax.get();
    return nullptr;
}

// Sums over every tax line of the rate, as different tax codes can share one rate; 0 when none has
// it.
Currency kReceiptTaxLines::GetTaxableAmountByTaxRate(Currency aTaxRate) const
{
    return SumOf(*this, [aTaxRate](const kReceiptTaxLine& aTax) {
        return aTax.TaxRate() == aTaxRate ? aTax.TaxableAmount() : Currency();
    });
}

Currency kReceiptTaxLines::GetTaxAmountByTaxRate(Currency aTaxRate) const
{
    return SumOf(*this, [aTaxRate](const kReceiptTaxLine& aTax) {
        return aTax.TaxRate() == aTaxRate ? aTax.TaxAmount() : Currency();
    });
}

Currency kReceiptTaxLines::Amount() const
{
    return SumOf(*this, [](const kReceiptTaxLine& aTax) { return aTax.TaxAmount(); });
}

// Change lines add nothing to the total.
Currency kReceiptPaymentLines::TotalAmount() const
{
    return SumOf(*this, [](const kReceiptPaymentLine& aPayment) {
        return aPayment.PaymentType() == Rpt_Change ? Currency() : aPayment.Amount();
    });
}

Currency kReceipt::GetCalculatedAmount() const
{
    return SumOf(fLines, [](const kReceiptLine& aLine) { return aLine.GetAmount(); });
}

Currency kReceipt::TotalTaxableAmount() const
{
    return SumOf(fTaxes, [](const kReceiptTaxLine& aTax) { return aTax.TaxableAmount(); });
}

Currency kReceipt::TotalTaxAmount() const
{
    return fTaxes.Amount();
}

// Only lines that are kReceiptLineProductSale, or a class derived from it, add their quantity;
// other lines add 0.
Currency kReceipt::TotalQuantity() const
{
    return SumOf(fLines, [](const kReceiptLine& aLine) {
        const auto* product = dynamic_cast<const kReceiptLineProductSale*>(&aLine);
        return product ? product->Quantity() : Currency();
    });
}

Currency kReceipt::GetTaxRate(const QString& aTaxCode) const
{
    const kReceiptTaxLine* tax = fTaxes.GetByTaxCode(aTaxCode);
    return tax ? tax->TaxRate() : Currency();
}

// Only a VAT line removes tax: the loop passes over a sales-tax line with the same code. With a
// rate of 22, an amount of 122 becomes 122 × 100 / 122 = 100.
Currency kReceipt::GetNetAmount(Currency aAmount, const QString& aTaxCode) const
{
    for (const auto& tax : fTaxes)
        if (tax->TaxCode() == aTaxCode && tax->TaxType() == tt_VAT)
            return Currency::MulDiv(aAmount, Currency(100), Currency(100) + tax->TaxRate());
    return aAmount;
}

// The first pass gives every line, item or not, its own signed amount as net amount, which the
// discounts below then adjust.
void kReceipt::CalcLinesNetAmount()
{
    for (const auto& line : fLines) {
        line->fNetAmount = line->GetAmount();
        line->fNetAmountNoSubTotalDiscounts = line->fNetAmount;
        // Reset as well, so that a second call gives the same result instead of doubling it.
        line->fTotalNoSubTotalDiscounts = Currency();
    }

    Currency total;   // running total of the lines before the current one
    kReceiptLine* lastItem = nullptr;
    for (auto x = fLines.begin(); x != fLines.end(); ++x) {
        kReceiptLine& line = **x;
        const Currency amount = line.GetAmount();
        // A line discount before the first item line has no line to join and changes only the
        // running total.
        if (lastItem && IsLineDiscount(line)) {
            lastItem->fNetAmount += amount;
            lastItem->fTotalNoSubTotalDiscounts += amount;
            lastItem->fNetAmountNoSubTotalDiscounts += amount;
        } else if (lastItem && IsSubtotalDiscount(line) && total != Currency()) {
            // Each receiver gets the difference of the cumulative shares rounded to cents, so
            // rounding never drifts; the last one takes what is left.
            const Currency ratio = amount / total;
            Currency base, spread;
            kReceiptLine* receiver = nullptr;
            // With items of net 10 and 30, a total of 40 before the line and a subtotal discount
            // of -4, the ratio is -0.1: the first item gets round(-1) - 0 = -1, the second
            // round(-4) - (-1) = -3, -4 in all.
            for (auto y = fLines.begin(); y != x; ++y) {
                kReceiptLine& item = **y;
                // Non-item lines and items already brought to zero net take no share; an item's
                // share is figured on its net amount, which already holds its own line discounts.
                if (!IsItemLine(item) || item.fNetAmount == Currency())
                    continue;
                base += item.fNetAmount;
                const Currency delta = RoundCurr2(base * ratio) - spread;
                item.fNetAmount += delta;
                spread += delta;
                receiver = &item;
            }
            if (receiver && spread != amount)
                receiver->fNetAmount += amount - spread;
        }
        // The total counts every line, discounts and non-item lines included, so a later subtotal
        // ratio is taken against the amount after earlier discounts.
        total += amount;
        if (IsItemLine(line))
            lastItem = &line;
    }
    // With TotalAmount 39.99 and lines summing to 40.00, the last item line's net amount drops by
    // 0.01.
    if (lastItem && total != fTotalAmount)
        lastItem->fNetAmount += fTotalAmount - total;
}
