#pragma once

// Whether a stored receipt gives its audit file characters the file has no place for: control
// characters other than tab and line ends, U+FFFE and U+FFFF. The writer leaves them out; the export
// tells which documents lost some.

#include <QByteArrayView>
#include <pugixml.hpp>

// True when a text of aDocument, parsed from the UTF-8 bytes aUtf8, holds such a character. A quick look
// at the bytes (none of them there, nor a character reference that could stand for one) spares most
// documents the walk through their texts.
bool HoldsUnfitText(QByteArrayView aUtf8, const pugi::xml_document& aDocument);
