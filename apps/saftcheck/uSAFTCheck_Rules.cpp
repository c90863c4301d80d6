/*
 * Applies the rules that involve a single record and sends each breach to the findings, tagged
 * with the record's source line and, for sales documents, with its InvoiceNo. The line and account
 * checks test the presence of fields against each other. CheckDocumentArithmetic sums the signed
 * amounts and taxes of the lines, takes their absolute values and compares them with the stated
 * totals through AgreeAtTwoDecimals.
 */
#include "uSAFTCheck_Rules.h"

#include "uSAFTCheck_Findings.h"

namespace {
const Currency kHundred(100);
// The raw value 100, which AgreeAtTwoDecimals uses as its 0.01 tolerance.
const Currency kCent = Currency::FromRaw(100);

// False when the value is absent or zero.
bool NonZero(const std::optional<Currency>& aValue)
{
    return aValue && *aValue != Currency();
}

// Rounds by formatting the value at two decimals and parsing the text back.
Currency RoundToCents(Currency aValue)
{
    return Currency::Parse(aValue.ToFixed(2));
}

Currency Abs(Currency aValue)
{
    return aValue < Currency() ? -aValue : aValue;
}

QString Money(Currency aValue)
{
    return aValue.ToFixed(2);
}

// The tax of a line: its fixed amount, or its amount at its percentage.
Currency LineTax(const tkCheckedLine& aLine)
{
    // A fixed TaxAmount is written without a sign, so it takes the sign of the line's amount. A
    // percentage tax is already signed through LineAmount. For example, a debit of 100 at 23 gives
    // -23, and a fixed 5 on a debit line gives -5. A line with neither field gives 0.
    const Currency sign = LineAmount(aLine) < Currency() ? Currency(-1) : Currency(1);
    if (aLine.TaxAmount)
        return *aLine.TaxAmount * sign;
    return Currency::MulDiv(LineAmount(aLine), aLine.TaxPercentage.value_or(Currency()), kHundred);
}

// A rate of 0 (or a fixed tax of 0) needs an exemption reason, any other rate forbids one.
void CheckExemption(const tkCheckedInvoice& aInvoice, const tkCheckedLine& aLine, const std::optional<Currency>& aValue,
                    const QString& aWhat, kFindings& aFindings)
{
    // When the field is absent, nothing is checked.
    if (!aValue)
        return;
    const QString line = QStringLiteral("line %1: ").arg(aLine.LineNumber);
    if (*aValue == Currency() && !aLine.HasTaxExemptionReason)
        aFindings.Error(aLine.SourceLine, aInvoice.InvoiceNo,
                        line + aWhat + QStringLiteral(" is 0 but the line gives no TaxExemptionReason"));
    else if (*aValue != Currency() && aLine.HasTaxExemptionReason)
        aFindings.Error(aLine.SourceLine, aInvoice.InvoiceNo,
                        line + aWhat + QStringLiteral(" is not 0 but the line gives a TaxExemptionReason"));
}
}

Currency LineAmount(const tkCheckedLine& aLine)
{
    return aLine.CreditAmount.value_or(Currency()) - aLine.DebitAmount.value_or(Currency());
}

// Rounds first, then allows 0.01. For example, 10.004 and 10.016 round to 10.00 and 10.02, which
// differ by 0.02, so they disagree.
bool AgreeAtTwoDecimals(Currency a, Currency b)
{
    return Abs(RoundToCents(a) - RoundToCents(b)) <= kCent;
}

void CheckLineAssertions(const tkCheckedInvoice& aInvoice, const tkCheckedLine& aLine, kFindings& aFindings)
{
    CheckExemption(aInvoice, aLine, aLine.TaxAmount, QStringLiteral("Tax/TaxAmount"), aFindings);
    CheckExemption(aInvoice, aLine, aLine.TaxPercentage, QStringLiteral("Tax/TaxPercentage"), aFindings);
    const QString line = QStringLiteral("line %1: ").arg(aLine.LineNumber);
    // True when exactly one of the two exemption fields is present.
    if (aLine.HasTaxExemptionReason != aLine.HasTaxExemptionCode)
        aFindings.Error(
            aLine.SourceLine, aInvoice.InvoiceNo,
            line
                + QStringLiteral("TaxExemptionReason and TaxExemptionCode go together, but only %1 is given")
                      .arg(aLine.HasTaxExemptionReason ? QStringLiteral("the reason") : QStringLiteral("the code")));
    if (aLine.TaxBase && NonZero(aLine.UnitPrice))
        aFindings.Error(aLine.SourceLine, aInvoice.InvoiceNo,
                        line + QStringLiteral("a line with TaxBase must have UnitPrice 0"));
    // A TaxBase line fails when it has a non-zero debit or credit. An absent amount counts as
    // zero.
    if (aLine.TaxBase && (NonZero(aLine.DebitAmount) || NonZero(aLine.CreditAmount)))
        aFindings.Error(aLine.SourceLine, aInvoice.InvoiceNo,
                        line + QStringLiteral("a line with TaxBase must have a DebitAmount or CreditAmount of 0"));
}

void CheckAccountAssertions(const tkCheckedAccount& aAccount, kFindings& aFindings)
{
    const QString& category = aAccount.GroupingCategory;
    const QString account = QStringLiteral("account %1: ").arg(aAccount.AccountID);
    if ((category == u"GM") != aAccount.HasTaxonomyCode)
        aFindings.Error(aAccount.SourceLine, {},
                        account + QStringLiteral("a TaxonomyCode is given with GroupingCategory GM and only then"));
    const bool withoutCode = category == u"GR" || category == u"AR";
    const bool withCode = category == u"GA" || category == u"AA" || category == u"GM" || category == u"AM";
    // Passes only GR or AR without a GroupingCode, or GA, AA, GM or AM with one. Any other
    // category, including an empty one, fails both tests and is given the "needs a GroupingCode"
    // wording.
    if (!(withoutCode && !aAccount.HasGroupingCode) && !(withCode && aAccount.HasGroupingCode))
        aFindings.Error(aAccount.SourceLine, {},
                        account
                            + QStringLiteral("GroupingCategory %1 %2")
                                  .arg(category, withoutCode ? QStringLiteral("takes no GroupingCode")
                                                             : QStringLiteral("needs a GroupingCode")));
}

void CheckDocumentArithmetic(const tkCheckedInvoice& aInvoice, kFindings& aFindings)
{
    // Starts at the default Currency, zero, and adds the signed line amounts. For example, a
    // credit line of 100 and a debit line of 30 give a net of 70.
    Currency net, tax;
    for (const tkCheckedLine& line : aInvoice.Lines) {
        net += LineAmount(line);
        tax += LineTax(line);
    }
    // The totals in the file are compared by magnitude, so a document made only of debit lines
    // still matches its positive totals.
    net = Abs(net);
    tax = Abs(tax);
    const qint64 where = aInvoice.SourceLine;
    // Each total is checked only when the document gives it.
    if (aInvoice.NetTotal && !AgreeAtTwoDecimals(*aInvoice.NetTotal, net))
        aFindings.Error(where, aInvoice.InvoiceNo,
                        QStringLiteral("NetTotal %1 is not the sum of the lines' amounts, %2")
                            .arg(Money(*aInvoice.NetTotal), Money(net)));
    if (aInvoice.TaxPayable && !AgreeAtTwoDecimals(*aInvoice.TaxPayable, tax))
        aFindings.Error(where, aInvoice.InvoiceNo,
                        QStringLiteral("TaxPayable %1 is not the sum of the lines' taxes, %2")
                            .arg(Money(*aInvoice.TaxPayable), Money(tax)));
    // GrossTotal is compared with the stated NetTotal plus TaxPayable, not with the sums computed
    // from the lines.
    if (aInvoice.GrossTotal && aInvoice.NetTotal && aInvoice.TaxPayable
        && !AgreeAtTwoDecimals(*aInvoice.GrossTotal, *aInvoice.NetTotal + *aInvoice.TaxPayable))
        aFindings.Error(where, aInvoice.InvoiceNo,
                        QStringLiteral("GrossTotal %1 is not NetTotal plus TaxPayable, %2")
                            .arg(Money(*aInvoice.GrossTotal), Money(*aInvoice.NetTotal + *aInvoice.TaxPayable)));
}
