#pragma once

// The checksum a product without a code is known by: the standard CRC-32 of its description taken one
// code unit a byte, units above 127 as "?".

#include <QStringView>

// The checksum of aText as eight upper-case hexadecimal digits, written by hand: this is done for every
// product line. An empty text gives eight zeros.
void TextCrc32Hex(QStringView aText, char (&aDigits)[8]);
