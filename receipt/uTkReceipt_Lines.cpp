// The line classes: amounts, factories and the printer rule for their texts; the tax line factory.
#include "uTkReceipt.h"

// Shared by every Description getter, so the stored text is never altered and only the returned
// copy is normalised; for example "TOTALE" comes back as "TOT." when the owner does not support
// special characters.
QString kReceiptLine::ForPrinter(const QString& aDescription) const
{
    // A line with no owner counts as not supporting special characters, so its text is normalised
    // rather than read through a null pointer.
    return (fOwner && fOwner->SupportSpecialChars()) ? aDescription : krptUtil::NormalizeText(aDescription);
}

// The static member writes the private fields directly; FreeOfCharge and Attribute keep their
// defaults (false and rla_Product), and the line points at aReceipt without being appended to its
// lines.
std::unique_ptr<kReceiptLineProductSale> kReceiptLineProductSale::Build(
    kReceipt* aReceipt, const QString& aCode, const QString& aDescription, Currency aQuantity, const QString& aUOM,
    const QString& aDepartment, const QString& aTaxCode, Currency aPrice, Currency aAmount,
    const QString& aAdditionalInfo, const QString& aVoucherCode)
{
    auto line = std::make_unique<kReceiptLineProductSale>(aReceipt);
    line->fCode = aCode;
    line->fDescription = aDescription;
    line->fQuantity = aQuantity;
    line->fUOM = aUOM;
    line->fDepartment = aDepartment;
    line->fTaxCode = aTaxCode;
    line->fPrice = aPrice;
    line->fAmount = aAmount;
    line->fVoucherCode = aVoucherCode;
    // fAdditionalInfo is private to kReceiptLine, so it is reached through the protected setter.
    line->SetAdditionalInfo(aAdditionalInfo);
    return line;
}

// Shared by the gift card sale and redemption factories; it goes through the kReceiptLineCard
// setters because the card fields are private to that base.
void kReceiptLineGiftCardSale::Assign(const QString& aCode, const QString& aDescription, const QString& aDepartment,
                                      const QString& aTaxCode, Currency aPrice, const QString& aAdditionalInfo)
{
    SetCode(aCode);
    SetDescription(aDescription);
    SetDepartment(aDepartment);
    SetTaxCode(aTaxCode);
    SetPrice(aPrice);
    SetAdditionalInfo(aAdditionalInfo);
}

// Only code, description and price are set: department, tax code and additional info stay empty,
// and the line is charged (FreeOfCharge false).
std::unique_ptr<kReceiptLineVoucherRedeem> kReceiptLineVoucherRedeem::Build(kReceipt* aReceipt, const QString& aCode,
                                                                            const QString& aDescription,
                                                                            Currency aPrice)
{
    auto line = std::make_unique<kReceiptLineVoucherRedeem>(aReceipt);
    line->SetCode(aCode);
    line->SetDescription(aDescription);
    line->SetPrice(aPrice);
    return line;
}

std::unique_ptr<kReceiptLineGiftCardSale> kReceiptLineGiftCardSale::Build(kReceipt* aReceipt, const QString& aCode,
                                                                          const QString& aDescription,
                                                                          const QString& aDepartment,
                                                                          const QString& aTaxCode, Currency aPrice,
                                                                          const QString& aAdditionalInfo)
{
    auto line = std::make_unique<kReceiptLineGiftCardSale>(aReceipt);
    line->Assign(aCode, aDescription, aDepartment, aTaxCode, aPrice, aAdditionalInfo);
    return line;
}

std::unique_ptr<kReceiptLineGiftCardRedeem> kReceiptLineGiftCardRedeem::Build(
    kReceipt* aReceipt, const QString& aCode, const QString& aDescription, const QString& aDepartment,
    const QString& aTaxCode, Currency aPrice, const QString& aTaxMode, const QString& aAdditionalInfo)
{
    auto line = std::make_unique<kReceiptLineGiftCardRedeem>(aReceipt);
    line->Assign(aCode, aDescription, aDepartment, aTaxCode, aPrice, aAdditionalInfo);
    // The tax mode lives on the gift card sale class, which the redemption inherits, so it is set
    // after the shared fields.
    line->SetTaxMode(aTaxMode);
    return line;
}

// Every value is stored as given; no rate, taxable amount or total is derived or checked here, so
// the caller must pass figures that agree.
std::unique_ptr<kReceiptTaxLine> kReceiptTaxLine::Build(kReceipt* aReceipt, tkReceiptTaxType aTaxType,
                                                        const QString& aTaxCode, const QString& aTaxDescription,
                                                        Currency aTaxRate, Currency aTaxableAmount, Currency aTaxAmount,
                                                        Currency aTotalAmount)
{
    auto tax = std::make_unique<kReceiptTaxLine>(aReceipt);
    tax->fTaxType = aTaxType;
    tax->fTaxCode = aTaxCode;
    tax->fTaxDescription = aTaxDescription;
    tax->fTaxRate = aTaxRate;
    tax->fTaxableAmount = aTaxableAmount;
    tax->fTaxAmount = aTaxAmount;
    tax->fTotalAmount = aTotalAmount;
    return tax;
}

// Amount is stored unsigned as the caller gives it; the sign is applied later by GetAmount,
// negative for discounts and positive for markups.
void kReceiptLineDiscount::Assign(const QString& aDescription, Currency aAmount, const QString& aReasonCode,
                                  const QString& aReasonNote, const QString& aAdditionalInfo)
{
    fDescription = aDescription;
    fAmount = aAmount;
    fReasonCode = aReasonCode;
    fReasonNote = aReasonNote;
    SetAdditionalInfo(aAdditionalInfo);
}

// The text stays as stored when either owner supports special characters; a line whose owners are
// both null is normalised.
QString kReceiptMessageTextLine::Value() const
{
    bool asStored = (Owner() && Owner()->SupportSpecialChars()) || (NFOwner() && NFOwner()->SupportSpecialChars());
    return asStored ? StoredValue() : krptUtil::NormalizeText(StoredValue());
}
