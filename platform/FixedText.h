#pragma once

#include "Currency.h"

// Money as fixed decimal text written straight into characters, for writers that cannot afford a
// string a value: the text of Currency::ToFixed.
namespace FixedText {
// Room enough for any value with any number of decimals up to 4.
constexpr int MaxChars = 32;
// Writes the value with exactly aDecimals decimals (0 to 4; fewer count as 0, more as 4), halves away
// from zero, as ASCII at aFirst; returns the end of the text.
char* Write(char* aFirst, Currency aValue, int aDecimals);
}
