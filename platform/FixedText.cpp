#include "FixedText.h"

#include <algorithm>
#include <charconv>

namespace FixedText {

char* Write(char* aFirst, Currency aValue, int aDecimals)
{
    uint64_t div = 1, unitDiv = 1;
    for (int k = aDecimals; k < 4; ++k)
        div *= 10;
    for (int k = 0; k < aDecimals; ++k)
        unitDiv *= 10;
    const int64_t raw = aValue.Raw();
    const uint64_t a = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    const uint64_t scaled = (a + div / 2) / div;   // halves away from zero
    char* p = aFirst;
    if (raw < 0 && scaled != 0)
        *p++ = '-';
    p = std::to_chars(p, aFirst + MaxChars, scaled / unitDiv).ptr;
    if (aDecimals > 0) {
        *p++ = '.';
        // The decimals with their leading zeros: the digits of unitDiv + fraction after its leading 1.
        char digits[24];
        char* end = std::to_chars(digits, digits + sizeof digits, unitDiv + scaled % unitDiv).ptr;
        p = std::copy(digits + 1, end, p);
    }
    return p;
}

}
