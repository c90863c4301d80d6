#pragma once

// Part of the receipt model (include uTkReceipt.h): the codes of the receipt documents and the helpers
// that read and write their XML nodes.

#include "Currency.h"
#include "TDateTime.h"
#include "uTkReceipt_Types.h"

#include <QString>
#include <cstdint>
#include <pugixml.hpp>

// The codes and XML helpers of the receipt documents. Stateless; never instantiated.
//
// Decoders compare the input turned to lower case with their codes and fail with their message
// ("ReceiptType %s is invalid" ...) carrying the lowered input; encoders give the written code.
// A node helper reads the first direct child element of that exact name; element names are ASCII.
class krptUtil
{
public:
    krptUtil() = delete;

    static tkReceiptType DecodeReceiptType(const QString& aText);
    static QString EncodeReceiptType(tkReceiptType aValue);
    static tkReceiptLineType DecodeLineType(const QString& aText);
    static QString EncodeLineType(tkReceiptLineType aValue);   // also the line's element name
    static tkReceiptPaymentType DecodePaymentType(const QString& aText);
    static QString EncodePaymentType(tkReceiptPaymentType aValue);
    static tkReceiptReferenceType DecodeReferenceType(const QString& aText);   // never fails
    static QString EncodeReferenceType(tkReceiptReferenceType aValue);
    static tkReceiptTaxType DecodeTaxType(const QString& aText);
    static QString EncodeTaxType(tkReceiptTaxType aValue);
    static tkReceiptMessageLineAlignment DecodeAlignment(const QString& aText);
    static QString EncodeAlignment(tkReceiptMessageLineAlignment aValue);   // la_none: empty
    static tkReceiptMessageBarcodeType DecodeBarcodeType(const QString& aText);
    static QString EncodeBarcodeType(tkReceiptMessageBarcodeType aValue);
    static tkReceiptMessageLineEffect DecodeEffect(const QString& aText);
    static QString EncodeEffect(tkReceiptMessageLineEffect aValue);
    // Effects separated by "," without spaces; reading stops at the first empty field.
    static tkReceiptMessageLineEffectSet DecodeEffects(const QString& aText);
    static QString EncodeEffects(tkReceiptMessageLineEffectSet aValue);
    static tkReceiptMessageImageSource DecodeImageSource(const QString& aText);   // empty: file system
    static QString EncodeImageSource(tkReceiptMessageImageSource aValue);
    static tkReceiptLineAttribute DecodeLineAttribute(const QString& aText);   // never fails
    static tkEJReportType DecodeEJReportType(const QString& aText);
    static tkEJReportDestination DecodeEJReportDestination(const QString& aText);
    static tkEJFilesRequestType DecodeEJRequestType(const QString& aText);

    // Missing child: empty, aDefaultValue, 0 or date 0. An empty element is an error for flags and
    // dates and 0 for money and integers. Conversion errors carry
    // "Error in processing node <name> as <kind>.\r\n" followed by the cause.
    static QString GetNodeValueAsString(pugi::xml_node aParentNode, const char* aNodeName);
    // A number is true when not zero; otherwise True or False in any letter case.
    static bool GetNodeValueAsBoolean(pugi::xml_node aParentNode, const char* aNodeName, bool aDefaultValue);
    // Plain decimal text with "." as separator, rounded once to four decimals, halves to even.
    static Currency GetNodeValueAsCurrency(pugi::xml_node aParentNode, const char* aNodeName);
    // yyyy-mm-ddThh:nn:ss with optional .zzz.
    static TDateTime GetNodeValueAsDateTime(pugi::xml_node aParentNode, const char* aNodeName);
    static TDateTime TryGetNodeValueAsDateTime(pugi::xml_node aParentNode, const char* aNodeName);   // 0 on error
    static int32_t GetNodeValueAsInteger(pugi::xml_node aParentNode, const char* aNodeName);
    static QString GetAttributeValueAsString(pugi::xml_node aNode, const char* aAttrName);
    static bool HasNode(pugi::xml_node aParentNode, const char* aNodeName);
    // Appends an element holding aNodeValue as its text (no text node when empty).
    static pugi::xml_node AddNode(pugi::xml_node aParentNode, const char* aNodeName, const QString& aNodeValue);

    // Plain ASCII for printers: a few capitals and the euro sign lose their accents, "TOTALE"
    // becomes "TOT.", and every other character outside U+0020..U+007F becomes a space.
    static QString NormalizeText(const QString& aText);

    // Parses a stored receipt text; whitespace-only text between elements is dropped. Raises
    // "Invalid XML document: <reason> at offset <n>" when the text is not well-formed.
    static void ParseXml(const QString& aXml, pugi::xml_document& aXmlDocument);
};
