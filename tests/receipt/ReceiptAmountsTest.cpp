// Line amounts, sums, tax lookups and the spreading of discounts over the item lines.
#include "ReceiptTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One line of a spreading case: its kind, amount and the expected net amounts (unchecked when null).
//   P product sale, F free-of-charge product sale, R product return, V voucher sale, C collected amount,
//   D discount amount, d discount percentage, M markup amount, m markup percentage,
//   S discount amount on subtotal, s discount percentage on subtotal,
//   U markup amount on subtotal, u markup percentage on subtotal, T subtotal, X text.
struct Line
{
    // One of the letters listed above; LineXml maps it to an element name.
    char kind;
    // The text placed in Amount, or in Price for a voucher sale; it is ignored for a text line.
    const char* amount;
    const char* net;
    // Compared with NetAmountNoSubTotalDiscounts. In the cases below it is the net amount with
    // only line-level adjustments applied, e.g. 4.5 for 5 less a line discount of 0.5.
    const char* netNoSubTotalDiscounts = nullptr;
    // Compared with TotalNoSubTotalDiscounts. On an item line the cases give the sum of the
    // line-level discounts and markups attached to it, e.g. -2 for a discount of 2 on 20.
    const char* totalNoSubTotalDiscounts = nullptr;
};

// Builds the XML element for one line. A voucher sale carries its amount as Price, a
// free-of-charge sale adds FreeOfCharge, and any letter not listed, such as X, becomes an empty
// text element.
QString LineXml(const Line& aLine)
{
    const QString amount = QString::fromLatin1(aLine.amount);
    auto element = [&](const char* aName, const QString& aChildren) {
        // %1 appears twice so the opening and closing tags get the same name.
        return u"<%1>%2</%1>"_s.arg(QLatin1String(aName), aChildren);
    };
    const QString amountChild = u"<Amount>%1</Amount>"_s.arg(amount);
    switch (aLine.kind) {
    case 'P': return element("productsale", amountChild);
    case 'F': return element("productsale", amountChild + u"<FreeOfCharge>True</FreeOfCharge>"_s);
    case 'R': return element("productreturn", amountChild);
    case 'V': return element("vouchersale", u"<Price>%1</Price>"_s.arg(amount));
    case 'C': return element("collectamount", amountChild);
    case 'D': return element("discountamount", amountChild);
    case 'd': return element("discountpercentage", amountChild);
    case 'M': return element("markupamount", amountChild);
    case 'm': return element("markuppercentage", amountChild);
    case 'S': return element("discountamountonsubtotal", amountChild);
    case 's': return element("discountpercentageonsubtotal", amountChild);
    case 'U': return element("markupamountonsubtotal", amountChild);
    case 'u': return element("markuppercentageonsubtotal", amountChild);
    case 'T': return element("subtotal", amountChild);
    default: return element("text", QString());
    }
}

// One spreading scenario: the receipt's TotalAmount, its lines in order, and what each line's net
// amounts should become.
struct SpreadCase
{
    const char* name;
    const char* totalAmount;
    std::vector<Line> lines;
};

// Reads the whole receipt from XML built out of the case and runs CalcLinesNetAmount once, so the
// returned lines already hold their spread net amounts.
std::unique_ptr<kReceipt> SpreadReceipt(const SpreadCase& aCase)
{
    QString lines;
    for (const Line& line : aCase.lines)
        lines += LineXml(line);
    auto r = ReadReceipt(
        ReceiptXml(u"<TotalAmount>%1</TotalAmount><Lines>%2</Lines>"_s.arg(QLatin1String(aCase.totalAmount), lines)));
    r->CalcLinesNetAmount();
    return r;
}

const SpreadCase kSpreadCases[] = {
    {"single subtotal discount", "9", {{'P', "10", "9", "10", "0"}, {'S', "1", "-1", "-1"}}},
    {"last item line absorbs a total left at 0", "0", {{'P', "10", "0", "10"}, {'S', "1", "-1"}}},
    {"cumulative cents split", "9", {{'P', "3.33", "3"}, {'P', "6.67", "6"}, {'S', "1", "-1"}}},
    {"thirds without drift", "2", {{'P', "1", "0.67"}, {'P', "1", "0.66"}, {'P', "1", "0.67"}, {'s', "1", "-1"}}},
    {"line-level discount", "4.5", {{'P', "5", "4.5", "4.5", "-0.5"}, {'D', "0.5", "-0.5"}}},
    {"line-level markup", "5.5", {{'P', "5", "5.5", "5.5", "0.5"}, {'M', "0.5", "0.5"}}},
    {"line-level percentages",
     "20.2",
     {{'P', "20", "18", "18", "-2"}, {'d', "2", "-2"}, {'P', "2", "2.2", "2.2", "0.2"}, {'m', "0.2", "0.2"}}},
    {"free of charge takes no share", "9", {{'P', "10", "9"}, {'F', "5", "0"}, {'S', "1", "-1"}}},
    {"last item line absorbs a difference", "10.01", {{'P', "5", "5"}, {'P', "5", "5.01"}}},
    {"subtotal markup over a collected amount", "11", {{'P', "4", "4.4"}, {'C', "6", "6.6"}, {'u', "1", "1"}}},
    {"vouchers share like products", "22", {{'V', "10", "11"}, {'P', "10", "11"}, {'U', "2", "2"}}},
    {"subtotal and text lines take no share",
     "9",
     {{'P', "10", "9"}, {'T', "10", "0"}, {'X', "", "0"}, {'S', "1", "-1"}}},
    {"returns take a negative base", "9", {{'R', "5", "-4.5"}, {'P', "15", "13.5"}, {'S', "1", "-1"}}},
    {"subtotal discount before the first item only counts", "9", {{'S', "1", "-1"}, {'P', "10", "10"}}},
    {"ratio over the running total with earlier discounts",
     "7.2",
     {{'P', "10", "7.2", "8", "-2"}, {'D', "2", "-2"}, {'S', "0.8", "-0.8"}}},
    {"second subtotal discount works on current net amounts",
     "8.1",
     {{'P', "10", "8.1", "10"}, {'S', "1", "-1"}, {'S', "0.9", "-0.9"}}},
    // The line-level discount before any item lowers T to 10 but not the base 11: shares total
    // -1.10 and the last receiver gives 0.10 back so that exactly the discount is spread.
    {"last receiver corrects the spread to the discount",
     "9",
     {{'D', "1", "-1"}, {'P', "11", "10", "11"}, {'S', "1", "-1"}}},
};

}

// In the cases with totals 0 and 10.01, the last item line takes whatever TotalAmount leaves after
// the other item lines, e.g. 10.01 - 5 = 5.01.
TEST(ReceiptAmounts, CalcLinesNetAmountSpreadsDiscounts)
{
    for (const SpreadCase& c : kSpreadCases) {
        const auto r = SpreadReceipt(c);
        // ASSERT stops the whole test at the first receipt that lost or gained a line, because the
        // indexes below would no longer match; each failure message names the case and the line.
        ASSERT_EQ(r->Lines().Count(), int(c.lines.size())) << c.name;
        for (int i = 0; i < r->Lines().Count(); ++i) {
            const Line& expected = c.lines[size_t(i)];
            const kReceiptLine* line = r->Lines()[i];
            EXPECT_EQ(line->NetAmount(), Money(expected.net)) << c.name << ", line " << i;
            if (expected.netNoSubTotalDiscounts) {
                EXPECT_EQ(line->NetAmountNoSubTotalDiscounts(), Money(expected.netNoSubTotalDiscounts))
                    << c.name << ", line " << i;
            }
            if (expected.totalNoSubTotalDiscounts) {
                EXPECT_EQ(line->TotalNoSubTotalDiscounts(), Money(expected.totalNoSubTotalDiscounts))
                    << c.name << ", line " << i;
            }
        }
    }
}

// A second run must start again from the amounts rather than from the first run's nets, so the
// line discount is not taken twice and the item stays at 4.5.
TEST(ReceiptAmounts, CalcLinesNetAmountTwiceGivesTheSameResult)
{
    const auto r = SpreadReceipt(kSpreadCases[4]);   // line-level discount
    r->CalcLinesNetAmount();
    EXPECT_EQ(r->Lines()[0]->NetAmount(), Money("4.5"));
    EXPECT_EQ(r->Lines()[0]->TotalNoSubTotalDiscounts(), Money("-0.5"));
}

TEST(ReceiptAmounts, EveryLineKindSignsItsAmount)
{
    const auto r = ReadReceipt(ReceiptFixture(u"full.xml"_s));
    // In fixture order: sale, return, weighted, voucher sale (free), voucher redeem, gift card sale,
    // gift card redeem, subtotal, text, four discounts, four markups, collected amount, free product.
    const char* expected[] = {"3",     "-9", "4.58", "0",    "-5",   "25",  "-7.5", "0",    "0", "-0.5",
                              "-0.46", "-1", "-1.2", "0.25", "0.08", "0.3", "0.41", "3.99", "0"};
    ASSERT_EQ(r->Lines().Count(), int(std::size(expected)));
    for (int i = 0; i < r->Lines().Count(); ++i)
        EXPECT_EQ(r->Lines()[i]->GetAmount(), Money(expected[i])) << "line " << i;
    // 12.95 is the sum of the 19 signed amounts: 3 - 9 + 4.58 - 5 + 25 - 7.5 = 11.08, and the
    // discounts, markups and collected amount add the rest.
    EXPECT_EQ(r->GetCalculatedAmount(), Money("12.95"));
    EXPECT_EQ(r->TotalQuantity(), Money("5.355"));   // the free product and the return count
}

TEST(ReceiptAmounts, TaxAndPaymentSums)
{
    const auto r = ReadReceipt(ReceiptFixture(u"full.xml"_s));
    EXPECT_EQ(r->TotalTaxableAmount(), Money("19.92"));
    EXPECT_EQ(r->TotalTaxAmount(), Money("1.95"));
    // TotalTaxAmount and the sum held by Taxes() agree at 1.95.
    EXPECT_EQ(r->Taxes().Amount(), Money("1.95"));
    EXPECT_EQ(r->Taxes().GetTaxableAmountByTaxRate(Currency(23)), Money("5.6"));
    EXPECT_EQ(r->Taxes().GetTaxAmountByTaxRate(Currency(6)), Money("0.26"));
    // The rate is matched exactly, so 6.0001 finds nothing at rate 6 and yields a zero Currency.
    EXPECT_EQ(r->Taxes().GetTaxAmountByTaxRate(Money("6.0001")), Currency());
    // 14.45 less the change of 1.5 gives the 12.95 of GetCalculatedAmount.
    EXPECT_EQ(r->PaymentLines().TotalAmount(), Money("14.45"));   // without the change of 1.5

    kReceipt changeOnly;
    // The line is built with the receipt as its owner and then handed to PaymentLines by moving
    // the unique_ptr.
    auto change = std::make_unique<kReceiptPaymentLine>(&changeOnly);
    change->SetPaymentType(Rpt_Change);
    change->SetAmount(Currency(5));
    changeOnly.PaymentLines().Add(std::move(change));
    // A change line on its own totals zero, so change is left out of TotalAmount rather than
    // subtracted from it.
    EXPECT_EQ(changeOnly.PaymentLines().TotalAmount(), Currency());
}

TEST(ReceiptAmounts, LookupsByTaxCode)
{
    const auto r = ReadReceipt(ReceiptXml(u"<Taxes>"
                                          "<Tax><Type>SalesTax</Type><Code>X</Code><Rate>10</Rate></Tax>"
                                          "<Tax><Type>VAT</Type><Code>X</Code><Rate>23</Rate></Tax>"
                                          "<Tax><Type>VAT</Type><Code>X</Code><Rate>6</Rate></Tax>"
                                          "<Tax><Type>VAT</Type><Code>R</Code><Rate>6</Rate></Tax>"
                                          "</Taxes>"_s));
    EXPECT_EQ(r->GetTaxRate(u"X"_s), Currency(10));   // the first line, whatever its type
    // Codes match with case, so x finds nothing and the rate is a zero Currency.
    EXPECT_EQ(r->GetTaxRate(u"x"_s), Currency());
    EXPECT_EQ(r->Taxes().GetByTaxCode(u"X"_s), r->Taxes()[0]);
    EXPECT_EQ(r->Taxes().GetByTaxCode(u"Z"_s), nullptr);
    // The gross is divided by 1 plus the rate, 12.3 / 1.23 = 10, skipping the SalesTax line that
    // holds the same code.
    EXPECT_EQ(r->GetNetAmount(Money("12.3"), u"X"_s), Currency(10));    // the first VAT line: 23 %
    EXPECT_EQ(r->GetNetAmount(Currency(1), u"R"_s), Money("0.9434"));   // 100 / 106, rounded once
    // When no tax line has the code, or only a SalesTax line does as below, the amount comes back
    // unchanged.
    EXPECT_EQ(r->GetNetAmount(Money("12.3"), u"Z"_s), Money("12.3"));

    const auto salesTaxOnly =
        ReadReceipt(ReceiptXml(u"<Taxes><Tax><Type>SalesTax</Type><Code>S</Code><Rate>23</Rate></Tax></Taxes>"_s));
    EXPECT_EQ(salesTaxOnly->GetNetAmount(Money("12.3"), u"S"_s), Money("12.3"));
}

TEST(ReceiptAmounts, TextsForPrintersUnlessSpecialCharactersAreSupported)
{
    const QString special = u"TOTALE \u20AC caf\u00E9"_s;
    // The result of NormalizeText on special: TOTALE is shortened, the euro sign becomes E and the
    // small accented letter becomes a space.
    const QString plain = u"TOT. E caf "_s;
    kReceipt r;
    auto product =
        kReceiptLineProductSale::Build(&r, u"1"_s, special, Currency(1), {}, {}, {}, Currency(1), Currency(1), {}, {});
    // The template argument picks the line class that the discount-amount factory builds, here a
    // markup on subtotal.
    auto discount =
        kReceiptLineDiscountAmount::Build<kReceiptLineMarkupAmountOnSubTotal>(&r, special, Currency(1), {}, {}, {});
    kReceiptMessageTextLine text(&r);
    kReceiptMessageBarcodeLine barcode(&r);
    kReceiptMessageImageLine image(&r);
    text.SetValue(special);
    barcode.SetValue(special);
    image.SetValue(special);

    // Descriptions and text values are normalized when read, while barcode and image values keep
    // their characters.
    EXPECT_EQ(product->Description(), plain);
    EXPECT_EQ(discount->Description(), plain);
    EXPECT_EQ(text.Value(), plain);
    EXPECT_EQ(barcode.Value(), special);
    EXPECT_EQ(image.Value(), special);

    // The original text is kept, so turning the flag on after the values were set makes the same
    // getters return it unchanged.
    r.SetSupportSpecialChars(true);
    EXPECT_EQ(product->Description(), special);
    EXPECT_EQ(discount->Description(), special);
    EXPECT_EQ(text.Value(), special);

    // kNFReceipt also starts with special characters off and follows its own flag.
    kNFReceipt nf;
    kReceiptMessageTextLine nfText(&nf);
    nfText.SetValue(special);
    EXPECT_EQ(nfText.Value(), plain);
    nf.SetSupportSpecialChars(true);
    EXPECT_EQ(nfText.Value(), special);
}

TEST(ReceiptAmounts, FactoriesFillTheNamedFieldsOnly)
{
    kReceipt r;
    auto product = kReceiptLineProductSale::Build(&r, u"C"_s, u"D"_s, Currency(2), u"UN"_s, u"Dep"_s, u"A"_s,
                                                  Money("1.5"), Currency(3), u"info"_s, u"VC"_s);
    EXPECT_EQ(product->Owner(), &r);
    EXPECT_EQ(product->LineType(), rlt_ProductSale);
    EXPECT_EQ(product->AdditionalInfo(), u"info"_s);
    EXPECT_EQ(product->VoucherCode(), u"VC"_s);
    // Fields that are not passed take their defaults: a product attribute and no free-of-charge
    // flag.
    EXPECT_EQ(product->Attribute(), rla_Product);
    EXPECT_FALSE(product->FreeOfCharge());
    EXPECT_EQ(r.Lines().Count(), 0);   // the caller adds it

    auto redeem =
        kReceiptLineGiftCardRedeem::Build(&r, u"G"_s, u"D"_s, u"Dep"_s, u"A"_s, Money("7.5"), u"mode"_s, u"info"_s);
    EXPECT_EQ(redeem->LineType(), rlt_GiftCardRedeem);
    EXPECT_EQ(redeem->TaxMode(), u"mode"_s);
    // The redeem is given a positive amount and reports it as negative.
    EXPECT_EQ(redeem->GetAmount(), Money("-7.5"));

    auto markup = kReceiptLineDiscountPercentage::Build<kReceiptLineMarkupPercentage>(
        &r, u"D"_s, Currency(10), Currency(2), u"RC"_s, u"RN"_s, u"info"_s);
    EXPECT_EQ(markup->LineType(), rlt_MarkupPercentage);
    EXPECT_EQ(markup->ReasonNote(), u"RN"_s);
    // GetAmount returns the second currency argument, 2, not the 10 before it.
    EXPECT_EQ(markup->GetAmount(), Currency(2));
}
