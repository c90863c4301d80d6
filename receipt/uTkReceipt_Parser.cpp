#include "uTkReceipt_Parser.h"

#include "Exception.h"

#include <algorithm>

const pugi::xml_document& tkReceiptParser::Parse(QByteArrayView aUtf8)
{
    fDocument.reset();   // before the text it points into changes
    // The buffer keeps its room from one receipt to the next.
    fText.resize(aUtf8.size());
    std::copy(aUtf8.begin(), aUtf8.end(), fText.begin());
    // The text comes from the database as text: its declaration does not choose the encoding.
    const pugi::xml_parse_result parsed =
        fDocument.load_buffer_inplace(fText.data(), size_t(fText.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw Exception(QStringLiteral("Receipt XML not valid (%1 at offset %2)")
                            .arg(QString::fromLatin1(parsed.description()))
                            .arg(parsed.offset));
    return fDocument;
}
