/*
 * Checks Currency, which stores amounts as a 64-bit count of ten-thousandths. The tests cover
 * parsing, shortest and fixed text, the RoundHalfEven helper, arithmetic and the edges of the
 * range. Results are compared as raw counts or text against hand-worked values, and failures are
 * compared by message through ErrorOf or Exception::Message.
 */
#include "Currency.h"
#include "Exception.h"
#include "TestSupport.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

TEST(Currency, ParsesDecimalTextExactly)
{
    struct Case
    {
        const char* text;
        int64_t raw;
    };
    // Raw is the value times 10 000, with a fifth decimal rounded half to even. 1.23455 is 12345.5
    // and goes up to 12346, while 1.23445 is 12344.5 and stays 12344. -0.00015 becomes -2 and
    // -0.00005 becomes 0.
    const Case cases[] = {
        {"0.1", 1000},
        {"1.23456", 12346},
        {"1.23455", 12346},
        {"1.23445", 12344},
        {"-0.00005", 0},
        {"-0.00015", -2},
        {"12.5", 125000},
        {"  3 ", 30000},
        {"+7", 70000},
        {"1E3", 10000000},
        {"2.5e-3", 25},
        {".5", 5000},
        {"922337203685477.5807", INT64_MAX},
    };
    for (const Case& c : cases) {
        auto v = Currency::TryParse(QString::fromLatin1(c.text));
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->Raw(), c.raw) << c.text;
    }
    // Rejected inputs include one unit past INT64_MAX, and a trailing .58075, whose half rounds to
    // the even 5808 and so overflows.
    for (const char* bad : {"", "-", "1.2.3", "abc", "1e", "1,5", "922337203685477.5808", "12x",
                            "922337203685477.58075", "99999999999999999999.99999"})
        EXPECT_FALSE(Currency::TryParse(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Currency, ParseNamesBadText)
{
    try {
        Currency::Parse(u"x1");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
    }
}

TEST(Currency, WritesShortestAndFixedText)
{
    struct Case
    {
        int64_t raw;
        const char* shortest;
        const char* fixed2;
    };
    // ToString prints the shortest text, while ToFixed rounds halves away from zero, unlike
    // parsing. 1.235 gives 1.24, -1.235 gives -1.24, and -0.0049 prints "0.00" with no minus sign.
    const Case cases[] = {
        {125000, "12.5", "12.50"}, {30000, "3", "3.00"},        {-100, "-0.01", "-0.01"}, {0, "0", "0.00"},
        {12350, "1.235", "1.24"},  {-12350, "-1.235", "-1.24"}, {-49, "-0.0049", "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Currency::FromRaw(c.raw).ToString(), QString::fromLatin1(c.shortest));
        EXPECT_EQ(Currency::FromRaw(c.raw).ToFixed(2), QString::fromLatin1(c.fixed2));
    }
}

// Fixed text for every count of decimals against the plain decimal reading of the raw value: round
// half away from zero on the digits, then put the point in.
TEST(Currency, WritesFixedTextWithAnyDecimals)
{
    // The reference uses __int128 so the magnitude of INT64_MIN fits. div is 10 to the power (4 -
    // decimals), and adding div/2 before dividing rounds halves away from zero. For example, raw
    // 99995 with 2 decimals gives (99995 + 50) / 100 = 1000, written "10.00".
    const auto expected = [](int64_t aRaw, int aDecimals) {
        const bool negative = aRaw < 0;
        __int128 magnitude = negative ? -__int128(aRaw) : __int128(aRaw);
        __int128 div = 1;
        for (int k = aDecimals; k < 4; ++k)
            div *= 10;
        magnitude = (magnitude + div / 2) / div;
        std::string digits;
        do {
            digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
            magnitude /= 10;
        } while (magnitude != 0);
        // Leading zeros keep at least one digit before the point, and a result made only of zeros
        // loses its minus sign.
        digits.insert(0, size_t(std::max(0, aDecimals + 1 - int(digits.size()))), '0');
        if (aDecimals > 0)
            digits.insert(digits.size() - size_t(aDecimals), ".");
        const bool zero = digits.find_first_not_of("0.") == std::string::npos;
        return QString::fromStdString((negative && !zero ? "-" : "") + digits);
    };
    const int64_t raws[] = {0,
                            1,
                            4,
                            5,
                            49,
                            50,
                            99,
                            100,
                            9999,
                            10000,
                            15000,
                            99995,
                            994999,
                            995000,
                            1000000,
                            1234567,
                            -1,
                            -5,
                            -50,
                            -49,
                            -15000,
                            -994999,
                            -995000,
                            123456789012,
                            INT64_MAX,
                            INT64_MIN,
                            INT64_MAX - 4999,
                            INT64_MIN + 1};
    for (const int64_t raw : raws)
        for (int decimals = 0; decimals <= 4; ++decimals)
            EXPECT_EQ(Currency::FromRaw(raw).ToFixed(decimals), expected(raw, decimals))
                << "raw " << raw << ", " << decimals << " decimals";
}

// Small numerators and denominators take a 64-bit division, large ones a 128-bit one: the same quotient
// must come out of both, which scaling both sides by 2^62 forces.
TEST(Currency, RoundsHalvesToEvenAlikeForSmallAndLargeOperands)
{
    struct Case
    {
        int64_t numerator, denominator, quotient;
    };
    // Exact halves go to the even neighbour (5/2 is 2, 7/2 is 4, 25/10 is 2). The signs of the
    // operands combine as in ordinary division, and other fractions round to the nearest value.
    const Case cases[] = {
        {5, 2, 2},   {7, 2, 4},     {-5, 2, -2}, {-7, 2, -4},   {5, -2, -2},        {-7, -2, 4},
        {1, 3, 0},   {2, 3, 1},     {-2, 3, -1}, {0, 7, 0},     {15, 10, 2},        {25, 10, 2},
        {26, 10, 3}, {-25, 10, -2}, {10, 1, 10}, {-10, -1, 10}, {99999, 100000, 1}, {49999, 100000, 0},
    };
    const __int128 scale = __int128(1) << 62;
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.numerator, c.denominator), c.quotient) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(RoundHalfEven(c.numerator * scale, c.denominator * scale), c.quotient)
            << c.numerator << "/" << c.denominator << " scaled";
    }
    // Just inside and just past the 64-bit path's bound.
    const int64_t edge = (int64_t(1) << 62) - 1;
    // edge is 2^62 - 1, so edge/2 is 2^61 - 1 plus a half. 2^61 - 1 is odd, so the result goes up
    // to 2^61. edge + 2 is 2^62 + 1, a half above the even 2^61, so it stays at 2^61.
    EXPECT_EQ(RoundHalfEven(edge, 2), edge / 2 + 1);
    EXPECT_EQ(RoundHalfEven(__int128(edge) + 2, 2), (edge + 1) / 2);
    EXPECT_EQ(RoundHalfEven(-edge, 2), -(edge / 2 + 1));
}

TEST(Currency, ProductsAndQuotientsRoundOnceHalvesToEven)
{
    // 0.0001 * 0.5 = 0.00005 -> 0.0000 (even); 0.0003 * 0.5 = 0.00015 -> 0.0002
    EXPECT_EQ((Currency::FromRaw(1) * Currency::FromRaw(5000)).Raw(), 0);
    EXPECT_EQ((Currency::FromRaw(3) * Currency::FromRaw(5000)).Raw(), 2);
    EXPECT_EQ((Currency::FromRaw(-3) * Currency::FromRaw(5000)).Raw(), -2);
    // 10/3 is 3.33333…, which rounds to raw 33333. 20/3 is 6.66666…, which rounds up to 66667.
    EXPECT_EQ((Currency(10) / Currency(3)).Raw(), 33333);
    EXPECT_EQ((Currency(20) / Currency(3)).Raw(), 66667);
    // A product that overflows 64 bits before the division still comes out exact.
    EXPECT_EQ(Currency::MulDiv(Currency(900000000), Currency(900000), Currency(1000000)).Raw(),
              Currency(810000000).Raw());
    // Dividing by a default Currency raises Exception.
    EXPECT_THROW(Currency(1) / Currency(), Exception);
}

TEST(Currency, EveryOperationPastTheRangeRaisesInsteadOfWrapping)
{
    const Currency max = Currency::FromRaw(INT64_MAX);
    const Currency min = Currency::FromRaw(INT64_MIN);
    const Currency tiny = Currency::FromRaw(1);
    struct Case
    {
        const char* what;
        std::function<Currency()> op;
    };
    // -min fails because the magnitude of INT64_MIN is one more than INT64_MAX. FromInt(10^15) and
    // FromDouble(1e15) exceed the largest whole amount, 922337203685477.
    const Case overflowing[] = {
        {"max + 0.0001", [&] { return max + tiny; }},
        {"min - 0.0001", [&] { return min - tiny; }},
        {"-min", [&] { return -min; }},
        {"max += 0.0001",
         [&] {
             Currency c = max;
             return c += tiny;
         }},
        {"min -= 0.0001",
         [&] {
             Currency c = min;
             return c -= tiny;
         }},
        {"max * 2", [&] { return max * Currency(2); }},
        {"max * -2 (integer)", [&] { return max * int64_t(-2); }},
        {"max / 0.5", [&] { return max / Currency::FromRaw(5000); }},
        {"min / -1", [&] { return min / Currency(-1); }},
        {"max * 3 / 2", [&] { return Currency::MulDiv(max, Currency(3), Currency(2)); }},
        {"FromInt(10^15)", [&] { return Currency::FromInt(1000000000000000); }},
        {"FromDouble(1e15)", [&] { return Currency::FromDouble(1e15); }},
        {"FromDouble(nan)", [&] { return Currency::FromDouble(std::nan("")); }},
    };
    for (const Case& c : overflowing)
        EXPECT_EQ(ErrorOf(c.op), "Amount out of range") << c.what;

    // Right at the limits everything is still exact.
    EXPECT_EQ((max - tiny + tiny).Raw(), INT64_MAX);
    EXPECT_EQ((min + tiny - tiny).Raw(), INT64_MIN);
    EXPECT_EQ((-max).Raw(), -INT64_MAX);
    EXPECT_EQ((max * Currency(1)).Raw(), INT64_MAX);
    EXPECT_EQ((min / Currency(1)).Raw(), INT64_MIN);
    EXPECT_EQ(Currency::MulDiv(max, Currency(3), Currency(3)).Raw(), INT64_MAX);
    // FromInt multiplies by 10 000, so 922337203685477 becomes 9223372036854770000, just under
    // INT64_MAX.
    EXPECT_EQ(Currency::FromInt(922337203685477).Raw(), 9223372036854770000);
    EXPECT_EQ(max.ToString(), "922337203685477.5807");
    // ToFixed(2) of INT64_MIN rounds the .5808 tail to .58.
    EXPECT_EQ(min.ToFixed(2), "-922337203685477.58");
    // Division by zero has its own message, distinct from the range error.
    EXPECT_EQ(ErrorOf([] { Currency(1) / Currency(); }), "Division by zero");
}
