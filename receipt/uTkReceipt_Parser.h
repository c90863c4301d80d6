#pragma once

// Stored receipts parsed one after the other: each text is parsed where it lies, into a buffer and a
// document kept from one receipt to the next, instead of a copy of the text and a new document each.

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

class tkReceiptParser
{
public:
    // Parses the UTF-8 text, which the parser keeps: the document refers to it until the next call.
    // Whitespace-only text between elements is dropped. Raises
    // "Receipt XML not valid (<reason> at offset <n>)" when the text is not well-formed.
    const pugi::xml_document& Parse(QByteArray aUtf8);
    const pugi::xml_document& Parse(const QString& aXml) { return Parse(aXml.toUtf8()); }

private:
    pugi::xml_document fDocument;
    QByteArray fText;
};
