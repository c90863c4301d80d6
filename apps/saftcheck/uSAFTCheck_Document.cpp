/*
 * Formats a tax key for messages, for example "IVA PT NOR 23.00%", and parses amounts after
 * trimming.
 */
#include "uSAFTCheck_Document.h"

QString tkTaxKey::Text() const
{
    QString text = TaxType + u' ' + TaxCountryRegion + u' ' + TaxCode;
    if (TaxPercentage)
        text += u' ' + TaxPercentage->ToFixed(2) + u'%';
    return text;
}

std::optional<Currency> ParseAmount(const QString& aText)
{
    return Currency::TryParse(aText.trimmed());
}
