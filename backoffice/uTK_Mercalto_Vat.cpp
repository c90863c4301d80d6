// Price helpers: VAT by code, gross margin, basket membership.
#include "uTK_Mercalto.h"

#include "Exception.h"

namespace {

// 100 plus the rate of the VAT code, as money; a code without an "ALIV" entry or rate raises.
Currency HundredPlusRate(tTK_MercaltoProxy& aProxy, const QString& aVATCode)
{
    auto entry = aProxy.GetTabel(QStringLiteral("ALIV"), {aVATCode});
    // A missing rate must never read as 0 %: prices would silently lose or gain their VAT.
    if (entry->Eof() || entry->FieldByName(QStringLiteral("T_ALIV_PRC")).IsNull())
        throw Exception(QStringLiteral("Unknown VAT code [") + aVATCode + u']');
    return Currency(100) + entry->FieldByName(QStringLiteral("T_ALIV_PRC")).AsCurrency();
}

// aNumerator / aDenominator (both in ten-thousandths scaled as given) rounded once to cents.
Currency Cents(__int128 aNumerator, __int128 aDenominator)
{
    return Currency::FromRaw(RoundHalfEven(aNumerator, aDenominator) * (Currency::Scale / 100));
}

}

Currency tTK_MercaltoProxy::IncludeVAT(Currency aValue, const QString& aVATCode)
{
    // value * (100 + rate) / 100 in cents: raw * factorRaw / (Scale * 100) * 100 / Scale.
    const Currency factor = HundredPlusRate(*this, aVATCode);
    return Cents(__int128(aValue.Raw()) * factor.Raw(), __int128(Currency::Scale) * Currency::Scale);
}

Currency tTK_MercaltoProxy::RemoveVAT(Currency aValue, const QString& aVATCode)
{
    // value * 100 / (100 + rate) in cents: raw * 100 / factorRaw * 100 ... = raw * Scale / factorRaw.
    const Currency factor = HundredPlusRate(*this, aVATCode);
    return Cents(__int128(aValue.Raw()) * Currency::Scale, factor.Raw());
}

Currency tTK_MercaltoProxy::GrossMargin(Currency aCost, Currency aPrice, bool aVATIncluded, const QString& aVatCode)
{
    const Currency price = aVATIncluded ? RemoveVAT(aPrice, aVatCode) : aPrice;
    if (price == Currency())
        return {};
    return Currency::MulDiv(price - aCost, Currency(100), price);
}

bool tTK_MercaltoProxy::ExistsInBasket(const QString& aItem, const QString& aItemType, const QString& aBasketCode)
{
    auto ds = CreateDataset(QStringLiteral("exec sp_ExistsInBasket :item,:itemtype,:basketcode"),
                            {MakeSQLParam(QStringLiteral("item"), aItem, ftString),
                             MakeSQLParam(QStringLiteral("itemtype"), aItemType, ftString),
                             MakeSQLParam(QStringLiteral("basketcode"), aBasketCode, ftString)});
    return !ds->Eof() && ds->FieldByName(QStringLiteral("ExistsInBasket")).AsInteger() == 1;
}
