// A driver for the tests of docregister's calls: what it answers is chosen by the packet's free
// parameters. MODE: "refuse" refuses OPEN with a text, "mute" without one, "nohandle" answers no
// handle; otherwise OPEN answers the handle 17 among other elements, as a driver that registers. PRINTFR
// refuses a receipt whose ExternalReference is the parameter REFUSE.
#include "DriverString.h"

#include <cstdint>
#include <pugixml.hpp>

namespace {

int16_t Answer(char16_t** aOut, const QString& aText, char16_t** aError, const QString& aMessage, int16_t aResult)
{
    if (!aText.isNull())
        *aOut = DriverStringAlloc(aText);
    if (!aMessage.isNull())
        *aError = DriverStringAlloc(aMessage);
    return aResult;
}

QString Text(const pugi::xpath_node& aNode)
{
    return QString::fromUtf8(aNode.node().text().get());
}

}

extern "C" Q_DECL_EXPORT int16_t DRIVER_CALL OPEN(const char16_t* aXmlIn, char16_t** aXmlOut, char16_t** aErrorMessage)
{
    pugi::xml_document doc;
    doc.load_string(DriverStringText(aXmlIn).toUtf8().constData());
    const QString mode = Text(doc.select_node("/ReceiptPrinterManager/Parameters/MODE"));
    if (mode == u"refuse")
        return Answer(aXmlOut, {}, aErrorMessage, QStringLiteral("Device offline"), 4);
    if (mode == u"mute")
        return Answer(aXmlOut, {}, aErrorMessage, {}, 9);
    if (mode == u"nohandle")
        return Answer(aXmlOut, QStringLiteral("<Mode>REGISTER</Mode>"), aErrorMessage, {}, 0);
    return Answer(aXmlOut, QStringLiteral("<Mode>REGISTER</Mode><Handle> 17 </Handle>"), aErrorMessage, {}, 0);
}

#ifndef WITHOUT_PRINTFR
extern "C" Q_DECL_EXPORT int16_t DRIVER_CALL PRINTFR(const char16_t* aXmlIn, char16_t** aXmlOut,
                                                     char16_t** aErrorMessage)
{
    pugi::xml_document doc;
    doc.load_string(DriverStringText(aXmlIn).toUtf8().constData());
    const QString refuse = Text(doc.select_node("/ReceiptPrinterManager/Parameters/REFUSE"));
    const QString reference = Text(doc.select_node("/ReceiptPrinterManager/Receipt/ExternalReference"));
    if (!refuse.isEmpty() && reference == refuse)
        return Answer(aXmlOut, {}, aErrorMessage, QStringLiteral("Receipt not valid: ") + reference, 3);
    return Answer(aXmlOut, QStringLiteral("<Number>1</Number>"), aErrorMessage, {}, 0);
}
#endif

extern "C" Q_DECL_EXPORT int16_t DRIVER_CALL CLOSE(const char16_t*, char16_t**, char16_t**)
{
    return 0;
}
