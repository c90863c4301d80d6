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
    // Whitespace-only text between elements is dropped; the result tells where a text is not
    // well-formed, for the caller to say so in its own words.
    pugi::xml_parse_result Parse(QByteArray aUtf8);
    pugi::xml_parse_result Parse(const QString& aXml) { return Parse(aXml.toUtf8()); }
    const pugi::xml_document& Document() const { return fDocument; }

private:
    pugi::xml_document fDocument;
    QByteArray fText;
};
