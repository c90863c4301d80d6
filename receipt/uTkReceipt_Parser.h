#pragma once

// Stored receipts parsed one after the other: each text is parsed in place, in a buffer and a document
// kept from one receipt to the next, instead of a new buffer and a new document each.

#include <QByteArray>
#include <QByteArrayView>
#include <pugixml.hpp>

class tkReceiptParser
{
public:
    // Parses the UTF-8 text, copied into the parser's buffer: the document refers to the copy until the
    // next call. Whitespace-only text between elements is dropped. Raises
    // "Receipt XML not valid (<reason> at offset <n>)" when the text is not well-formed.
    const pugi::xml_document& Parse(QByteArrayView aUtf8);

private:
    pugi::xml_document fDocument;
    QByteArray fText;
};
