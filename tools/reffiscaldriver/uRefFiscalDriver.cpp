// The driver's operations: open a handle, take a receipt, close the handle.
#include "uRefFiscalDriver.h"

#include <QDateTime>
#include <exception>
#include <pugixml.hpp>

namespace {

// The packet's root, parsed; a text that is no XML is refused.
pugi::xml_node ParsePacket(pugi::xml_document& aDocument, const QString& aXmlIn)
{
    const QByteArray text = aXmlIn.toUtf8();
    const pugi::xml_parse_result parsed = aDocument.load_buffer(text.constData(), size_t(text.size()));
    if (!parsed)
        throw tkRefDriverRefusal{rdc_PacketNotValid, QStringLiteral("Packet not valid: %1 at offset %2")
                                                         .arg(QString::fromUtf8(parsed.description()))
                                                         .arg(parsed.offset)};
    return aDocument.document_element();
}

}

kRefFiscalDriver& kRefFiscalDriver::Instance()
{
    static kRefFiscalDriver driver;
    return driver;
}

template <class F>
tkRefDriverAnswer kRefFiscalDriver::Answer(F aStep)
{
    try {
        return aStep();
    } catch (const tkRefDriverRefusal& refusal) {
        return {refusal.Code, QString(), refusal.Message};
    } catch (const std::exception& e) {
        return {rdc_Internal, QString(), QStringLiteral("Internal error: ") + QString::fromUtf8(e.what())};
    } catch (...) {
        return {rdc_Internal, QString(), QStringLiteral("Internal error: unknown failure")};
    }
}

tkRefDriverAnswer kRefFiscalDriver::Open(const QString& aXmlIn)
{
    return Answer([&] {
        pugi::xml_document document;
        const tkRefPacket packet = CheckPacket(ParsePacket(document, aXmlIn), "OPEN");
        if (packet.Handle != 0)
            throw tkRefDriverRefusal{rdc_PacketNotValid, QStringLiteral("Packet not valid: OPEN wants the Handle 0")};
        // Registering into a registry comes with the registry's writers; until then a driver asked to
        // register refuses at the start rather than pretend.
        if (!packet.Registry.isEmpty())
            throw tkRefDriverRefusal{rdc_Registry,
                                     QStringLiteral("Registry: this driver validates only; it cannot register into %1")
                                         .arg(packet.Registry)};
        const int handle = fNextHandle++;
        fSessions[handle] = TSession{packet.Registry};
        return tkRefDriverAnswer{rdc_Ok, QStringLiteral("<Handle>%1</Handle><Mode>VALIDATE</Mode>").arg(handle), {}};
    });
}

tkRefDriverAnswer kRefFiscalDriver::PrintFR(const QString& aXmlIn)
{
    return Answer([&] {
        pugi::xml_document document;
        const pugi::xml_node root = ParsePacket(document, aXmlIn);
        const tkRefPacket packet = CheckPacket(root, "PRINTFR");
        if (!fSessions.contains(packet.Handle))
            throw tkRefDriverRefusal{rdc_UnknownHandle, QStringLiteral("Unknown handle %1").arg(packet.Handle)};
        CheckReceipt(root, QDateTime::currentDateTime());
        return tkRefDriverAnswer{rdc_Ok, QStringLiteral("<Mode>VALIDATE</Mode>"), {}};
    });
}

tkRefDriverAnswer kRefFiscalDriver::Close(const QString& aXmlIn)
{
    return Answer([&] {
        pugi::xml_document document;
        const tkRefPacket packet = CheckPacket(ParsePacket(document, aXmlIn), "CLOSE");
        if (fSessions.erase(packet.Handle) == 0)
            throw tkRefDriverRefusal{rdc_UnknownHandle, QStringLiteral("Unknown handle %1").arg(packet.Handle)};
        return tkRefDriverAnswer{};
    });
}
