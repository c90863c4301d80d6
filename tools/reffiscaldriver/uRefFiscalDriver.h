#pragma once

// The reference fiscal processor driver: what docregister loads in tests and demos in place of a
// real device's driver. It checks every packet and every receipt the way a strict device would and
// answers with numbered codes:
//   1 "Packet not valid: <reason>"   2 "Unknown handle <n>"   3 "Receipt not valid: <reason>"
//   4 "Registry: <reason>"           9 "Internal error: <message>"
// With the parameter REGISTRY naming a registry file it registers each receipt there (Mode REGISTER),
// in one transaction: a refusal leaves the registry as it was, and a document registered before is
// answered with the number it has (AlreadyRegistered true), nothing written. Opened with MODE=VALIDATE
// it only validates (Mode VALIDATE) and stores nothing. Opened with neither it refuses (code 4): a
// driver that cannot register must not let its caller believe it did.

#include <QString>
#include <cstdint>
#include <map>

class QDateTime;
class TDateTime;
namespace pugi {
class xml_node;
}

enum tkRefDriverCode : int16_t {
    rdc_Ok = 0,
    rdc_PacketNotValid = 1,
    rdc_UnknownHandle = 2,
    rdc_ReceiptNotValid = 3,
    rdc_Registry = 4,
    rdc_Internal = 9
};

struct tkRefDriverAnswer
{
    tkRefDriverCode Code = rdc_Ok;
    QString Xml;
    QString Error;
};

// A refusal on its way to the answer.
struct tkRefDriverRefusal
{
    tkRefDriverCode Code;
    QString Message;
};

// The driver's state: the handles it gave and what each was opened for.
class kRefFiscalDriver
{
public:
    // The one driver of the loaded library.
    static kRefFiscalDriver& Instance();

    // Each takes the packet text; none raises.
    tkRefDriverAnswer Open(const QString& aXmlIn);
    tkRefDriverAnswer PrintFR(const QString& aXmlIn);
    tkRefDriverAnswer Close(const QString& aXmlIn);

private:
    // What a handle was opened for.
    struct TSession
    {
        QString fRegistry;   // the registry file; empty: validating only
    };
    static QString Mode(const TSession& aSession);
    // Runs aStep, turning a refusal or any exception into its answer.
    template <class F>
    static tkRefDriverAnswer Answer(F aStep);

    std::map<int, TSession> fSessions;
    int fNextHandle = 1;
};

// Checks the Receipt of a packet: raises a refusal (code 3) naming the first fault found.
void CheckReceipt(const pugi::xml_node& aPacketRoot, const QDateTime& aNow);

// The paper number of a hand-written or recovered document as the audit file's HashControl takes it:
// a hand-written document's series and number (MAN2024/15; the document's own type aDocumentType in
// front of it, as in NC MAN2024/1, is left out, since the HashControl names the type already), a
// recovered one's type, series and number (FR REC2024/7). Raises a refusal (code 3) for any other form.
QString ManualReference(const QString& aReference, bool aHandWritten, const QString& aDocumentType);

// The root of a well-formed packet for aMethod with a numeric Handle and a MODE, when it has one, of
// REGISTER or VALIDATE in any letter case: raises a refusal (code 1).
struct tkRefPacket
{
    int Handle = 0;
    QString Registry;          // the parameter REGISTRY, empty when absent
    bool Validating = false;   // the parameter MODE is VALIDATE
};
tkRefPacket CheckPacket(const pugi::xml_node& aRoot, const char* aMethod);

// --- Registering.

// Whether aFileName is a registry the driver can register into: an existing database file with the
// registry's tables. Raises a refusal (code 4) saying why not.
void CheckRegistry(const QString& aFileName);

// What a registration gave the document.
struct tkRefRegistration
{
    QString InvoiceNumber;            // as printed: FR 2024AM/16
    QString FiscalId;                 // the series' validation code, "-", the number
    bool AlreadyRegistered = false;   // registered before, with this number: nothing was written now
};

// Registers the checked Receipt under aPacketRoot into the registry file, in one transaction that
// waits its turn behind another writer: into the series of its store for documents integrated after
// the fact, signed after the series' last document, and entered at the time the transaction holds the
// registry, never before that last document. When the series holds the same paper document already,
// answers the number it has and writes nothing. Raises a refusal (code 4) when the registry cannot take
// it (busy past the wait included); the registry is then left as it was.
tkRefRegistration RegisterReceipt(const QString& aFileName, const pugi::xml_node& aPacketRoot);

// The series name a template gives: each placeholder {{yyyy}}, {{yy}}, {{mm}}, {{dd}} (the date's
// parts) or {{store}} (aStoreCode), in any letter case, replaced. Raises a refusal (code 4) for any
// other placeholder.
QString ResolveSerieTemplate(const QString& aTemplate, TDateTime aDate, const QString& aStoreCode);
