#include "uSAFTPT_TextChecksum.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// The checksum's table, and seven more that take a byte on as if one to seven bytes followed it: eight
// bytes go in with eight lookups and no shift between them.
constexpr std::array<std::array<uint32_t, 256>, 8> kCrcTables = [] {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (size_t t = 1; t < tables.size(); ++t)
        for (uint32_t n = 0; n < 256; ++n)
            tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    return tables;
}();

// The byte the checksum takes for a character: itself below 128, "?" for any other.
uint8_t CrcByteOf(char16_t aUnit)
{
    return aUnit < 128 ? uint8_t(aUnit) : uint8_t('?');
}

#if defined(__SSE2__)
// The checksum bytes of eight characters at aText, the first in the lowest byte.
uint64_t CrcBytesOf(const char16_t* aText)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aText));
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
    const __m128i mapped = _mm_or_si128(_mm_and_si128(ascii, units), _mm_andnot_si128(ascii, _mm_set1_epi16('?')));
    uint64_t bytes = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&bytes), _mm_packus_epi16(mapped, mapped));
    return bytes;
}
#endif

// The CRC-32 of the text taken as bytes, each character below 128 as itself and any other as "?".
uint32_t TextCrc32(QStringView aText)
{
    const auto& t = kCrcTables;
    uint32_t crc = 0xFFFFFFFFu;
    const char16_t* p = aText.utf16();
    const char16_t* const end = p + aText.size();
#if defined(__SSE2__)
    for (; end - p >= 8; p += 8) {
        const uint64_t bytes = CrcBytesOf(p);
        const uint32_t low = uint32_t(bytes) ^ crc, high = uint32_t(bytes >> 32);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24]
              ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
#endif
    for (; p < end; ++p)
        crc = t[0][(crc ^ CrcByteOf(*p)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}

void TextCrc32Hex(QStringView aText, char (&aDigits)[8])
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    uint32_t crc = aText.isEmpty() ? 0 : TextCrc32(aText);
    for (int k = 7; k >= 0; --k, crc >>= 4)
        aDigits[k] = kHex[crc & 0xF];
}
