/*
 * Carries out Currency's rounded arithmetic and its text and double conversions. Products and
 * quotients are formed in __int128 from the raw ten-thousandths and brought back through
 * RoundHalfEven, which raises when the result leaves 64 bits. TryParse reads text as one integer
 * of digits plus a power of ten, then scales it to ten-thousandths with the same rounding.
 */
#include "Currency.h"

#include "Exception.h"
#include "FixedText.h"

#include <cmath>

namespace {
// The rounded quotient, halves to even. In full width (__int128) callers can range-check it before
// narrowing; in 64 bits, for numerator and denominator within 62 bits, one division instruction gives
// quotient and remainder: the products and quotients of money are almost all of that size.
template <typename Int>
Int RoundHalfEvenIn(Int n, Int d)
{
    // With the divisor made positive, the remainder takes the sign of n, so n's sign alone sets
    // the direction of a round-up. Example: 25/10 gives q 2 and r 5; twice equals d and q is even,
    // so 2 stays. 35/10 gives 4, and -35/10 gives -4.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Int q = n / d;
    Int r = n % d;
    if (r != 0) {
        Int twice = (r < 0 ? -r : r) * 2;
        bool up = twice > d || (twice == d && (q % 2) != 0);
        if (up)
            q += (n < 0) ? -1 : 1;
    }
    return q;
}
}

int64_t RoundHalfEven(__int128 n, __int128 d)
{
    // Below 2^62 in magnitude, negation and the doubled remainder stay inside int64_t, so the
    // 64-bit path gives the same result.
    constexpr __int128 kNarrow = __int128(1) << 62;
    if (n > -kNarrow && n < kNarrow && d > -kNarrow && d < kNarrow && d != 0)
        return RoundHalfEvenIn(int64_t(n), int64_t(d));
    const __int128 q = RoundHalfEvenIn(n, d);
    if (q > INT64_MAX || q < INT64_MIN)
        throw Exception(Currency::OutOfRangeMessage);
    return int64_t(q);
}

void Currency::RaiseOutOfRange()
{
    throw Exception(OutOfRangeMessage);
}

Currency Currency::FromDouble(double aValue)
{
    // nearbyint follows the current floating-point rounding mode, which in the default mode rounds
    // halves to even.
    const double raw = std::nearbyint(aValue * Scale);
    // 2^63 itself is the first double past the range; not-a-number fails both tests.
    if (!(raw >= -0x1p63 && raw < 0x1p63))
        RaiseOutOfRange();
    return FromRaw(int64_t(raw));
}

std::optional<Currency> Currency::TryParse(QStringView aText)
{
    QStringView t = aText.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    __int128 digits = 0;   // all significant digits read, as one integer
    int decimals = 0;      // how many of them stand after the point
    bool anyDigit = false, point = false;
    for (; i < t.size(); ++i) {
        QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
            anyDigit = true;
            // Beyond 2^100, further digits after the point are ignored, keeping digits inside
            // __int128; further whole digits fail.
            if (digits < (__int128(1) << 100)) {
                digits = digits * 10 + (c.unicode() - u'0');
                if (point)
                    ++decimals;
            } else if (!point) {
                return std::nullopt;   // far beyond the range of money
            }
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    int exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
            expNegative = t[i] == u'-';
            ++i;
        }
        bool expDigit = false;
        for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
            expDigit = true;
            exponent = exponent * 10 + (t[i].unicode() - u'0');
            if (exponent > 60)
                return std::nullopt;
        }
        if (!expDigit)
            return std::nullopt;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != t.size())
        return std::nullopt;

    // Example: "12.345678" gives digits 12345678 and 6 decimals, so shift is -2 and 123456.78
    // rounds to raw 123457, that is 12.3457. "1.5e3" gives shift 4 - 1 + 3 = 6 and raw 15000000.
    int shift = 4 - decimals + exponent;   // power of ten that turns digits into ten-thousandths
    __int128 raw;
    if (shift >= 0) {
        // A nonzero value scaled by more than 10^30 is out of range, while zero stays zero
        // whatever the exponent.
        if (shift > 30)
            return digits == 0 ? std::optional<Currency>(Currency()) : std::nullopt;
        raw = digits;
        for (int k = 0; k < shift; ++k) {
            raw *= 10;
            if (raw > __int128(INT64_MAX))
                return std::nullopt;
        }
    } else {
        // digits is below 2^100, under 10^31, so a divisor past 10^36 would round every value to
        // zero; it is not built.
        if (-shift > 36)
            return Currency();
        __int128 div = 1;
        for (int k = 0; k < -shift; ++k)
            div *= 10;
        raw = RoundHalfEvenIn(digits, div);
    }
    if (raw > __int128(INT64_MAX))
        return std::nullopt;
    return FromRaw(negative ? -int64_t(raw) : int64_t(raw));
}

Currency Currency::Parse(QStringView aText)
{
    if (auto c = TryParse(aText))
        return *c;
    throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(aText));
}

QString Currency::ToString() const
{
    // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude int64_t cannot hold.
    // Example: raw -1250 gives whole part 0 and fraction "1250", trimmed to "125", so the result
    // is "-0.125".
    uint64_t a = fRaw < 0 ? uint64_t(0) - uint64_t(fRaw) : uint64_t(fRaw);
    QString s = QString::number(a / Scale);
    uint64_t frac = a % Scale;
    if (frac != 0) {
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return fRaw < 0 ? u'-' + s : s;
}

QString Currency::ToFixed(int aDecimals) const
{
    char text[FixedText::MaxChars];
    return QString::fromLatin1(text, FixedText::Write(text, *this, aDecimals) - text);
}

Currency Currency::operator*(Currency b) const
{
    // Both factors carry four decimals, so the product carries eight, and one division by Scale
    // brings it back. Example: 2.5 * 1.5 is 25000 * 15000 / 10000 = raw 37500, that is 3.75.
    return FromRaw(RoundHalfEven(__int128(fRaw) * b.fRaw, Scale));
}

Currency Currency::operator/(Currency b) const
{
    if (b.fRaw == 0)
        throw Exception(QStringLiteral("Division by zero"));
    // The dividend is scaled up first so the quotient keeps four decimals. Example: 1 / 3 is 10000
    // * 10000 / 30000 = 3333.33, which rounds to raw 3333.
    return FromRaw(RoundHalfEven(__int128(fRaw) * Scale, b.fRaw));
}

Currency Currency::MulDiv(Currency a, Currency b, Currency c)
{
    if (c.fRaw == 0)
        throw Exception(QStringLiteral("Division by zero"));
    // a.raw * b.raw / c.raw already has the scale of one value, so no Scale factor is needed, and
    // only the final quotient is rounded.
    return FromRaw(RoundHalfEven(__int128(a.fRaw) * b.fRaw, c.fRaw));
}
