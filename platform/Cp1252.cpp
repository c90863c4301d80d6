/*
 * Converts between text and the bytes of the Windows western code page. Bytes below 0x80 and from
 * 0xA0 to 0xFF equal their code point, and the 32 bytes in between come from kHigh. ByteOf is the
 * single character-to-byte mapping behind Encode, EncodeUtf8 and CanEncode, while Decode reads
 * kHigh directly, so both directions agree.
 */
#include "Cp1252.h"

#include <algorithm>

namespace {
// 0x80..0x9F; 0 marks the bytes the code page leaves unassigned (they decode to their own value).
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}

namespace Cp1252 {

int ByteOf(char16_t aChar)
{
    if (aChar < 0x80 || (aChar >= 0xA0 && aChar <= 0xFF))
        return aChar;
    // A linear search of the 32 entries; zero entries never match, because characters below 0x80
    // have already returned above.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == aChar)
            return 0x80 + i;
    // An unassigned position keeps its own value, as Decode gives for that byte, so such a byte
    // round-trips.
    if (aChar >= 0x80 && aChar < 0xA0 && kHigh[aChar - 0x80] == 0)
        return aChar;
    return -1;
}

QByteArray Encode(const QString& aText)
{
    QByteArray out;
    out.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        char16_t c = aText[i].unicode();
        // The pair counts once: only the high surrogate reaches ByteOf, which has no place for it,
        // so the pair yields one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < aText.size() && aText[i + 1].isLowSurrogate())
            ++i;   // one character outside the code page, one "?"
        int b = ByteOf(c);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QByteArray EncodeUtf8(QByteArrayView aUtf8)
{
    QByteArray out;
    out.reserve(aUtf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(aUtf8.data());
    const auto* end = p + aUtf8.size();
    while (p < end) {
        if (*p < 0x80) {   // the common case: plain ASCII passes through
            out.append(char(*p++));
            continue;
        }
        // Bytes 0x80 to 0xBF cannot start a sequence; they get length 1 and are treated as broken.
        // Example: C3 A9 gives code (0x03 << 6) | 0x29 = 0xE9, which ByteOf returns unchanged.
        int length = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC0 ? 2 : 1;
        char32_t code = length == 4 ? *p & 0x07 : length == 3 ? *p & 0x0F : *p & 0x1F;
        bool valid = length > 1 && end - p >= length;
        for (int k = 1; valid && k < length; ++k) {
            valid = (p[k] & 0xC0) == 0x80;
            code = (code << 6) | (p[k] & 0x3F);
        }
        if (valid) {
            p += length;
        } else {   // a broken sequence: its lead byte and the continuation bytes that follow it
            // Skips at most length bytes, and stops at the first byte that is not a continuation,
            // so that byte starts the next sequence.
            const auto* stop = p + std::min<qsizetype>(length, end - p);
            for (++p; p < stop && (*p & 0xC0) == 0x80; ++p) {
            }
        }
        // Code points beyond 0xFFFF have no byte in the code page.
        int b = valid && code <= 0xFFFF ? ByteOf(char16_t(code)) : -1;
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QString Decode(const QByteArray& aBytes)
{
    QString out;
    out.reserve(aBytes.size());
    for (char ch : aBytes) {
        unsigned char b = static_cast<unsigned char>(ch);
        char16_t c = (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0) ? kHigh[b - 0x80] : char16_t(b);
        out.append(QChar(c));
    }
    return out;
}

bool CanEncode(const QString& aText)
{
    for (QChar c : aText)
        if (ByteOf(c.unicode()) < 0)
            return false;
    return true;
}

}
