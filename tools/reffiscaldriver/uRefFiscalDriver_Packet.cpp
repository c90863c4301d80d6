// The checks every packet passes.
#include "uRefFiscalDriver.h"

#include <pugixml.hpp>

namespace {

// Every packet check leaves through this throw. The caller turns it into code 1, with the reason
// placed after "Packet not valid: ".
[[noreturn]] void Refuse(const QString& aReason)
{
    throw tkRefDriverRefusal{rdc_PacketNotValid, QStringLiteral("Packet not valid: ") + aReason};
}

// An absent child reads as an empty string, so a missing element fails its comparison just as a
// wrong value does.
QString Text(const pugi::xml_node& aNode, const char* aChild)
{
    return QString::fromUtf8(aNode.child(aChild).text().get());
}

}

tkRefPacket CheckPacket(const pugi::xml_node& aRoot, const char* aMethod)
{
    if (QString::fromUtf8(aRoot.name()) != u"ReceiptPrinterManager")
        Refuse(QStringLiteral("the root is %1, not ReceiptPrinterManager").arg(QString::fromUtf8(aRoot.name())));
    if (QString::fromUtf8(aRoot.attribute("Version").value()) != u"1.0")
        Refuse(QStringLiteral("Version is not 1.0"));
    if (Text(aRoot, "Type") != u"FISCALPRINTER")
        Refuse(QStringLiteral("Type is not FISCALPRINTER"));
    if (Text(aRoot, "Method") != QLatin1String(aMethod))
        Refuse(QStringLiteral("Method %1 sent to %2").arg(Text(aRoot, "Method"), QLatin1String(aMethod)));
    bool numeric = false;
    tkRefPacket packet;
    // The numeric flag catches text that is not a whole number. An empty or absent Handle refuses
    // as well, with its text quoted in the message.
    packet.Handle = Text(aRoot, "Handle").toInt(&numeric);
    if (!aRoot.child("Handle") || !numeric)
        Refuse(QStringLiteral("Handle \"%1\" is not a number").arg(Text(aRoot, "Handle")));
    packet.Registry = Text(aRoot.child("Parameters"), "REGISTRY");
    const QString mode = Text(aRoot.child("Parameters"), "MODE");
    // MODE is optional and compared uppercased, so "validate" sets Validating. Any word other than
    // REGISTER or VALIDATE refuses.
    if (!mode.isEmpty() && mode.toUpper() != u"REGISTER" && mode.toUpper() != u"VALIDATE")
        Refuse(QStringLiteral("MODE %1 is neither REGISTER nor VALIDATE").arg(mode));
    packet.Validating = mode.toUpper() == u"VALIDATE";
    return packet;
}
