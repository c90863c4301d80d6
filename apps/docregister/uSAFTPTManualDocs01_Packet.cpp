// The packet header and its text.
#include "uSAFTPTManualDocs01.h"

#include "Exception.h"

#include <pugixml.hpp>
#include <sstream>

namespace {

// An empty value passes unchecked. Any other value must match one of aWords once upper-cased, but
// the setter stores the caller's spelling, so "serial" passes and is kept as "serial". A miss
// throws, as in "Parity MARK not valid".
void CheckWord(const QString& aValue, const QStringList& aWords, const char* aWhat)
{
    if (!aValue.isEmpty() && !aWords.contains(aValue.toUpper()))
        throw Exception(QStringLiteral("%1 %2 not valid").arg(QString::fromUtf8(aWhat), aValue));
}

// Whether aName can name an element: a letter or "_" first, then letters, digits, ".", "-", "_".
bool IsElementName(const QString& aName)
{
    if (aName.isEmpty() || !(aName[0].isLetter() || aName[0] == u'_'))
        return false;
    // QChar::isLetter and isLetterOrNumber accept non-ASCII letters and digits as well, so a name
    // such as "Größe" passes.
    for (QChar c : aName)
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_'))
            return false;
    return true;
}

void Child(pugi::xml_node aParent, const char* aName, const QString& aText)
{
    // The text is stored as UTF-8, the encoding every packet is saved in.
    aParent.append_child(aName).text().set(aText.toUtf8().constData());
}

void Child(pugi::xml_node aParent, const char* aName, qint64 aValue)
{
    // Numbers are written as plain decimal text, so 9600 becomes "9600".
    Child(aParent, aName, QString::number(aValue));
}

// A free parameter whose name speaks of a secret: a password, a PIN, a key or a token.
bool NamesASecret(const char* aName)
{
    // The test is a case-insensitive substring match. "ApiKey" and "UserPin" are masked, and so is
    // any name that merely contains one of the words, such as "Keyboard".
    const QString name = QString::fromUtf8(aName).toUpper();
    for (const char* word : {"PASS", "PWD", "PIN", "SECRET", "KEY", "TOKEN"})
        if (name.contains(QLatin1String(word)))
            return true;
    return false;
}

void Mask(pugi::xml_node aNode)
{
    // Only a non-empty value is replaced, so an empty one stays empty in the copy. A missing
    // element is a null pugixml node, whose text reads empty, so it is left alone.
    if (*aNode.text().get())
        aNode.text().set("********");
}

void WriteConnection(pugi::xml_node aNode, const kVKDConnection& c)
{
    // Every field is written whether empty or not, so the Connection element always has the same
    // children in the same order.
    Child(aNode, "Type", c.Type());
    Child(aNode, "SerialPort", c.SerialPort());
    Child(aNode, "Speed", c.Speed());
    Child(aNode, "DataBits", c.DataBits());
    Child(aNode, "Parity", c.Parity());
    Child(aNode, "StopBits", c.StopBits());
    Child(aNode, "URL", c.URL());
    Child(aNode, "AuthType", c.AuthType());
    Child(aNode, "User", c.User());
    Child(aNode, "Password", c.Password());
    Child(aNode, "Address", c.Address());
    Child(aNode, "Port", c.Port());
    Child(aNode, "DeviceName", c.DeviceName());
    Child(aNode, "LibraryName", c.LibraryName());
    Child(aNode, "PrinterName", c.PrinterName());
    Child(aNode, "ConnectTimeout", c.ConnectTimeout());
    Child(aNode, "ReadTimeout", c.ReadTimeout());
}

}

void kVKDConnection::SetType(const QString& aValue)
{
    CheckWord(aValue, {"SERIAL", "HTTP", "TCP", "DLL", "OPOS", "COM", "SPOOL"}, "Type");
    fType = aValue;
}

void kVKDConnection::SetParity(const QString& aValue)
{
    CheckWord(aValue, {"NONE", "EVEN", "ODD"}, "Parity");
    fParity = aValue;
}

void kVKDConnection::SetAuthType(const QString& aValue)
{
    CheckWord(aValue, {"NONE", "BASIC", "DIGEST"}, "AuthType");
    fAuthType = aValue;
}

// The connection exists from construction on, so Serialize can dereference it without a check.
kVKDPacketHeader::kVKDPacketHeader() : fConnection(std::make_unique<kVKDConnection>())
{
}

kVKDPacketHeader::~kVKDPacketHeader() = default;

QString kVKDPacketHeader::Serialize(int aHandle) const
{
    pugi::xml_document doc;
    // Layout of the packet: the declaration, then the root with the header fields, Connection,
    // Parameters, and Handle last.
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    pugi::xml_node root = doc.append_child("ReceiptPrinterManager");
    root.append_attribute("Version") = "1.0";
    Child(root, "Type", fType);
    Child(root, "Driver", fDriver);
    Child(root, "LogId", fLogId);
    Child(root, "Method", fMethod);
    WriteConnection(root.append_child("Connection"), *fConnection);
    pugi::xml_node parameters = root.append_child("Parameters");
    for (const QString& line : fParameters) {
        // Each entry is split at its first "=". "Port=COM1=x" gives the name "Port" and the value
        // "COM1=x". An entry with no "=" becomes the name in full, with an empty value.
        const QString name = line.section(u'=', 0, 0);
        // A name the configuration holds may be anything; written raw it would break the packet.
        if (!IsElementName(name))
            throw Exception(QStringLiteral("Parameter %1 is not a valid element name").arg(name));
        Child(parameters, name.toUtf8().constData(), line.section(u'=', 1));
    }
    Child(root, "Handle", aHandle);
    std::ostringstream text;
    // format_raw writes no indentation and no line breaks, so the whole packet is one line of
    // text.
    doc.save(text, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromStdString(text.str());
}

QByteArray MaskedPacketCopy(const QByteArray& aPacket)
{
    pugi::xml_document doc;
    // Declarations are parsed as well, so the copy is saved with its declaration just like the
    // original.
    doc.load_buffer(aPacket.constData(), size_t(aPacket.size()), pugi::parse_default | pugi::parse_declaration);
    const pugi::xml_node root = doc.child("ReceiptPrinterManager");
    Mask(root.child("Connection").child("Password"));
    // The connection password is always masked. Parameters are masked only when NamesASecret
    // matches their element name.
    for (pugi::xml_node parameter : root.child("Parameters").children())
        if (NamesASecret(parameter.name()))
            Mask(parameter);
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(text.str());
}
