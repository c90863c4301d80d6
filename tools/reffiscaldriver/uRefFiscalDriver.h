#pragma once

// The reference fiscal processor driver: what docregister loads in tests and demos in place of a
// real device's driver. It checks every packet and every receipt the way a strict device would and
// answers with numbered codes:
//   1 "Packet not valid: <reason>"   2 "Unknown handle <n>"   3 "Receipt not valid: <reason>"
//   4 "Registry: <reason>"          9 "Internal error: <message>"
// Without the parameter REGISTRY it only validates (Mode VALIDATE) and stores nothing.

#include <QString>
#include <cstdint>
#include <map>

class QDateTime;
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
    // What a handle was opened for; the registering mode will keep its registry here.
    struct TSession
    {
        QString fRegistry;   // empty: validating only
    };
    // Runs aStep, turning a refusal or any exception into its answer.
    template <class F>
    static tkRefDriverAnswer Answer(F aStep);

    std::map<int, TSession> fSessions;
    int fNextHandle = 1;
};

// Checks the Receipt of a packet: raises a refusal (code 3) naming the first fault found.
void CheckReceipt(const pugi::xml_node& aPacketRoot, const QDateTime& aNow);

// The root of a well-formed packet for aMethod with a numeric Handle: raises a refusal (code 1).
struct tkRefPacket
{
    int Handle = 0;
    QString Registry;   // the parameter REGISTRY, empty when absent
};
tkRefPacket CheckPacket(const pugi::xml_node& aRoot, const char* aMethod);
