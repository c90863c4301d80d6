#include "FixedText.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace FixedText {

namespace {
constexpr std::array<uint64_t, 5> kPowersOfTen{1, 10, 100, 1000, 10000};

// The whole units: one or two digits by hand, as most amounts of a receipt have, the rest through to_chars.
char* WriteUnits(char* aOut, char* aLast, uint64_t aUnits)
{
    if (aUnits < 10) {
        *aOut++ = char('0' + aUnits);
        return aOut;
    }
    if (aUnits < 100) {
        *aOut++ = char('0' + aUnits / 10);
        *aOut++ = char('0' + aUnits % 10);
        return aOut;
    }
    return std::to_chars(aOut, aLast, aUnits).ptr;
}

// The number of decimals is a constant here, so every division below is one by a constant, which the
// compiler turns into a multiplication: an amount costs a few dozen instructions, not a hundred and more.
template <int Decimals>
char* WriteWith(char* aFirst, int64_t aRaw)
{
    constexpr uint64_t div = kPowersOfTen[4 - Decimals], unit = kPowersOfTen[Decimals];
    const uint64_t magnitude = aRaw < 0 ? uint64_t(0) - uint64_t(aRaw) : uint64_t(aRaw);
    const uint64_t scaled = (magnitude + div / 2) / div;   // halves away from zero
    char* p = aFirst;
    if (aRaw < 0 && scaled != 0)
        *p++ = '-';
    p = WriteUnits(p, aFirst + MaxChars, scaled / unit);
    if constexpr (Decimals > 0) {
        *p++ = '.';
        uint64_t fraction = scaled % unit;
        for (int k = Decimals - 1; k >= 0; --k, fraction /= 10)
            p[k] = char('0' + fraction % 10);
        p += Decimals;
    }
    return p;
}
}

char* Write(char* aFirst, Currency aValue, int aDecimals)
{
    switch (std::clamp(aDecimals, 0, 4)) {
    case 0: return WriteWith<0>(aFirst, aValue.Raw());
    case 1: return WriteWith<1>(aFirst, aValue.Raw());
    case 2: return WriteWith<2>(aFirst, aValue.Raw());
    case 3: return WriteWith<3>(aFirst, aValue.Raw());
    default: return WriteWith<4>(aFirst, aValue.Raw());
    }
}

}
