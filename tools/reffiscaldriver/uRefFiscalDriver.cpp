// The driver's operations: open a handle, take a receipt, close the handle.
#include "uRefFiscalDriver.h"

#include <QDateTime>
#include <QFileInfo>
#include <exception>
#include <pugixml.hpp>

namespace {

// The packet's root, parsed; a text that is no XML is refused.
pugi::xml_node ParsePacket(pugi::xml_document& aDocument, const QString& aXmlIn)
{
    // The packet reaches pugixml as UTF-8, so a parse error's offset counts UTF-8 bytes, not
    // QString characters.
    const QByteArray text = aXmlIn.toUtf8();
    const pugi::xml_parse_result parsed = aDocument.load_buffer(text.constData(), size_t(text.size()));
    if (!parsed)
        throw tkRefDriverRefusal{rdc_PacketNotValid, QStringLiteral("Packet not valid: %1 at offset %2")
                                                         .arg(QString::fromUtf8(parsed.description()))
                                                         .arg(parsed.offset)};
    // The returned node lives in aDocument, which the caller must keep alive while the node is
    // used.
    return aDocument.document_element();
}

}

// A session opened with a registry registers; one opened without one only validates.
QString kRefFiscalDriver::Mode(const TSession& aSession)
{
    return aSession.fRegistry.isEmpty() ? QStringLiteral("VALIDATE") : QStringLiteral("REGISTER");
}

// Created on first use and shared by every entry point; concurrent callers are serialized outside
// this class.
kRefFiscalDriver& kRefFiscalDriver::Instance()
{
    static kRefFiscalDriver driver;
    return driver;
}

// Every failure becomes an answer with no XML: a refusal keeps its own code and message, and any
// other exception gives rdc_Internal with its text.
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
        // OPEN creates handles and so accepts only Handle 0.
        if (packet.Handle != 0)
            throw tkRefDriverRefusal{rdc_PacketNotValid, QStringLiteral("Packet not valid: OPEN wants the Handle 0")};
        // The registry is named once, at the opening: later changes of the caller's directory do not move it.
        TSession session;
        if (!packet.Validating) {
            if (packet.Registry.isEmpty())
                throw tkRefDriverRefusal{rdc_Registry,
                                         QStringLiteral("Registry: none named (parameter REGISTRY): this driver "
                                                        "registers nothing without one; open it with MODE=VALIDATE "
                                                        "to validate only")};
            // Relative names resolve against the current directory at this moment, and the
            // absolute path is kept.
            session.fRegistry = QFileInfo(packet.Registry).absoluteFilePath();
            CheckRegistry(session.fRegistry);
        }
        // The handle is taken only after every check has passed, so a refused OPEN uses up no
        // number; numbers keep rising and are not handed out again.
        const int handle = fNextHandle++;
        fSessions[handle] = session;
        return tkRefDriverAnswer{
            rdc_Ok, QStringLiteral("<Handle>%1</Handle><Mode>%2</Mode>").arg(handle).arg(Mode(session)), {}};
    });
}

tkRefDriverAnswer kRefFiscalDriver::PrintFR(const QString& aXmlIn)
{
    return Answer([&] {
        pugi::xml_document document;
        const pugi::xml_node root = ParsePacket(document, aXmlIn);
        const tkRefPacket packet = CheckPacket(root, "PRINTFR");
        // The packet is checked before the handle is looked up, so a malformed packet is refused
        // as such even with an unknown handle.
        const auto session = fSessions.find(packet.Handle);
        if (session == fSessions.end())
            throw tkRefDriverRefusal{rdc_UnknownHandle, QStringLiteral("Unknown handle %1").arg(packet.Handle)};
        // The time the document's date is checked against, to the second.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
        // The receipt is checked before anything is registered, so a refused receipt never reaches
        // the registry.
        CheckReceipt(root, now);
        QString answer = QStringLiteral("<Mode>%1</Mode>").arg(Mode(session->second));
        if (!session->second.fRegistry.isEmpty()) {
            const tkRefRegistration registration = RegisterReceipt(session->second.fRegistry, root);
            // Values are escaped because they are placed inside the answer's XML.
            answer += QStringLiteral("<InvoiceNumber>%1</InvoiceNumber><FiscalId>%2</FiscalId>"
                                     "<AlreadyRegistered>%3</AlreadyRegistered>")
                          .arg(registration.InvoiceNumber.toHtmlEscaped(), registration.FiscalId.toHtmlEscaped(),
                               registration.AlreadyRegistered ? QStringLiteral("true") : QStringLiteral("false"));
        }
        return tkRefDriverAnswer{rdc_Ok, answer, {}};
    });
}

tkRefDriverAnswer kRefFiscalDriver::Close(const QString& aXmlIn)
{
    return Answer([&] {
        pugi::xml_document document;
        const tkRefPacket packet = CheckPacket(ParsePacket(document, aXmlIn), "CLOSE");
        // erase returns how many entries it removed, so an unknown or already closed handle gives
        // 0 and is refused.
        if (fSessions.erase(packet.Handle) == 0)
            throw tkRefDriverRefusal{rdc_UnknownHandle, QStringLiteral("Unknown handle %1").arg(packet.Handle)};
        return tkRefDriverAnswer{};
    });
}
