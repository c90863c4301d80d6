#include "uTkReceipt_Parser.h"

pugi::xml_parse_result tkReceiptParser::Parse(QByteArray aUtf8)
{
    fDocument.reset();   // before the text it points into goes
    fText = std::move(aUtf8);
    // The text comes from the database as text: its declaration does not choose the encoding.
    return fDocument.load_buffer_inplace(fText.data(), size_t(fText.size()), pugi::parse_default,
                                         pugi::encoding_utf8);
}
