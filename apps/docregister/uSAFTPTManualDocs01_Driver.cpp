// The packet header filled from the configuration, and the loading and opening of the driver.
#include "uSAFTPTManualDocs01.h"

#include "DbValues.h"
#include "Exception.h"
#include "Library.h"
#include "uTK_Base.h"
#include "uTK_Mercalto.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <pugixml.hpp>

namespace {

QString ConfigText(const QString& aName)
{
    return DbValues::ToString(MercaltoProxy->GetConfiVar(aName, false));
}

// The number, or aDefault when the text is none.
int IntegerOr(const QString& aText, int aDefault)
{
    // " 12 " gives 12; "" or "abc" gives aDefault.
    bool ok = false;
    const int value = aText.trimmed().toInt(&ok);
    return ok ? value : aDefault;
}

// A number the text must hold.
int32_t Integer(const QString& aText)
{
    bool ok = false;
    const int32_t value = aText.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return value;
}

QString ChoiceOf(const QString& aCode, std::initializer_list<std::pair<const char*, const char*>> aChoices)
{
    for (const auto& [code, value] : aChoices)
        if (aCode == QLatin1String(code))
            return QString::fromLatin1(value);
    return {};
}

// The FP pieces of the additional parameters, without their FP, up to the first empty piece.
QStringList DriverParameters(const QString& aParAddGPCsh)
{
    QStringList lines;
    // Pieces are read only up to the first empty one: "FPA=1;;FPB=2" yields just "A=1".
    // "fpBaud=9600" yields "BAUD=9600". Everything after the first "=" is kept as the value, and a
    // piece named just "FP" is skipped.
    for (const QString& piece : aParAddGPCsh.split(u';')) {
        if (piece.isEmpty())
            break;
        const QString name = piece.section(u'=', 0, 0).toUpper().trimmed();
        if (name.startsWith(QLatin1String("FP")) && name.size() > 2)
            lines << name.mid(2) + u'=' + piece.section(u'=', 1);
    }
    return lines;
}

void FillConnection(kVKDConnection& c)
{
    const QString ipa = ConfigText(QStringLiteral("Cfg_IPACas"));
    const int com = IntegerOr(ConfigText(QStringLiteral("Cfg_ComCas")), 0);
    // An unknown or empty code gives empty text, which SetType accepts and which leaves the type
    // empty; "Spool" passes because SetType ignores letter case.
    c.SetType(ChoiceOf(ConfigText(QStringLiteral("Cfg_ModConCas")),
                       {{"E", "HTTP"}, {"S", "SERIAL"}, {"O", "OPOS"}, {"P", "Spool"}, {"T", "TCP"}}));
    // The host and port of an address given as a URL follow its scheme: the colon of "http://" is
    // no port separator.
    QString hostPort = ipa;
    if (const qsizetype scheme = ipa.indexOf(QLatin1String("://")); scheme >= 0)
        hostPort = ipa.mid(scheme + 3).section(u'/', 0, 0);
    if (const qsizetype colon = hostPort.indexOf(u':'); colon >= 0) {
        c.SetAddress(hostPort.left(colon));
        c.SetPort(Integer(hostPort.mid(colon + 1)));
    } else {
        c.SetAddress(hostPort);
        c.SetPort(0);
    }
    c.SetPrinterName(ConfigText(QStringLiteral("CFG_NAMSTPSCNF")));
    c.SetDeviceName(MercaltoProxy->GetAdditionalParam(QStringLiteral("FPDeviceName")));
    c.SetURL(!ipa.isEmpty() && !ipa.left(4).toLower().startsWith(QLatin1String("http"))
                 ? QStringLiteral("http://") + ipa
                 : ipa);
    c.SetAuthType(
        ChoiceOf(ConfigText(QStringLiteral("Cfg_AuthCas")), {{"N", "None"}, {"B", "Basic"}, {"D", "Digest"}}));
    c.SetUser(ConfigText(QStringLiteral("Cfg_UsrCas")));
    c.SetPassword(ConfigText(QStringLiteral("Cfg_PwdCas")));
    // Serial settings are filled only for a COM number above 0; otherwise they keep their zero or
    // empty values. The parity text is passed as configured, so anything other than NONE, EVEN,
    // ODD or empty raises here.
    if (com > 0) {
        c.SetSerialPort(QStringLiteral("COM%1").arg(com));
        c.SetSpeed(IntegerOr(ConfigText(QStringLiteral("Cfg_SplCas")), 0));
        c.SetDataBits(int16_t(IntegerOr(ConfigText(QStringLiteral("Cfg_BitCas")), 0)));
        c.SetStopBits(int16_t(IntegerOr(ConfigText(QStringLiteral("Cfg_StpCas")), 0)));
        c.SetParity(ConfigText(QStringLiteral("Cfg_ParCas")));
    }
    // The configuration gives seconds, 2 when missing or not a number; the connection holds
    // milliseconds, so 2 becomes 2000.
    c.SetConnectTimeout(IntegerOr(MercaltoProxy->GetAdditionalParam(QStringLiteral("FPConnectTimeout")), 2) * 1000);
    c.SetReadTimeout(IntegerOr(MercaltoProxy->GetAdditionalParam(QStringLiteral("FPReadTimeout")), 2) * 1000);
}

// A name that leads nowhere but into the folder it is looked for in.
bool IsBareLibraryName(const QString& aName)
{
    // Rejects both path separators, a drive colon, an embedded NUL and any "..", so that joining
    // the name to a folder cannot leave that folder.
    return !aName.contains(u'/') && !aName.contains(u'\\') && !aName.contains(u':') && !aName.contains(QChar(0))
           && !aName.contains(QLatin1String(".."));
}

// The driver's library in the first of the folders that holds it; empty when none does.
QString FindDriver(const QString& aFileName, const QStringList& aFolders)
{
    // The first folder holding the file wins, so a copy in the program's folder shadows one in the
    // drivers folder.
    for (const QString& folder : aFolders)
        if (const QFileInfo file(QDir(folder).filePath(aFileName)); file.isFile())
            return QDir::toNativeSeparators(file.absoluteFilePath());
    return {};
}

}

void TfrmMain::BuildHeader(const QString& aMethod)
{
    // Each call replaces the previous header, so later packets use the method and configuration of
    // the latest call.
    fPacketHeader = std::make_unique<kVKDPacketHeader>();
    kVKDPacketHeader& header = *fPacketHeader;
    header.SetType(QStringLiteral("FISCALPRINTER"));
    header.SetDriver(MercaltoProxy->GetAdditionalParam(QStringLiteral("FP")));
    header.SetLogId(QStringLiteral("SAFTManual"));
    header.SetMethod(aMethod);
    FillConnection(header.Connection());
    header.SetParameters(DriverParameters(ConfigText(QStringLiteral("Cfg_ParAddGPCsh"))));
}

void TfrmMain::DestroyHeader()
{
    fPacketHeader.reset();
}

QString TfrmMain::DriverFileName(const QString& aDriver)
{
#ifdef Q_OS_WIN
    return aDriver + QStringLiteral(".dll");
#else
    return aDriver + QStringLiteral(".so");
#endif
}

QStringList TfrmMain::DriverFolders(const QString& aProgramDir)
{
    const QDir program(aProgramDir);
#ifdef Q_OS_WIN
    const QString drivers = program.filePath(QStringLiteral("drivers"));
#else
    const QString drivers = program.filePath(QStringLiteral("../lib/saftpt/drivers"));
#endif
    // cleanPath resolves the "../lib" step, so the messages of LoadPrinterDriver name the real
    // folders.
    return {QDir::toNativeSeparators(QDir::cleanPath(program.absolutePath())),
            QDir::toNativeSeparators(QDir::cleanPath(drivers))};
}

bool TfrmMain::LoadPrinterDriver()
{
    // The header is rebuilt before any check, so it is replaced even when the loading below fails.
    // A configuration error raised while filling it leaves this method by exception rather than by
    // false.
    BuildHeader(QStringLiteral("OPEN"));
    const QString& driver = fPacketHeader->Driver();
    if (driver.isEmpty()) {
        ShowUserMessage(let_error, QStringLiteral("Unable to find FiscalProcessor"));
        return false;
    }
    const QStringList folders = DriverFolders(GetExeDir());
    if (!IsBareLibraryName(driver)) {
        ShowUserMessage(let_error,
                        QStringLiteral("Cfg_ParAddGPCsh names the driver \"FP=%1\", which is no bare library "
                                       "name: a driver is loaded by its name alone, from %2 or %3")
                            .arg(driver, folders[0], folders[1]));
        return false;
    }
    const QString file = FindDriver(DriverFileName(driver), folders);
    if (file.isEmpty()) {
        ShowUserMessage(let_error, QStringLiteral("Unable to find FiscalProcessor: %1 is in neither %2 nor %3")
                                       .arg(DriverFileName(driver), folders[0], folders[1]));
        return false;
    }
    QString error;
    std::unique_ptr<TLibrary> library = TLibrary::Load(file, error);
    if (!library) {
        ShowUserMessage(let_error, QStringLiteral("Unable to load library %1. Error code: [%2]").arg(file, error));
        return false;
    }
    // The entry points stay local until OPEN has answered. A failure up to then returns with the
    // earlier library and entry points untouched, and the new library object is released with its
    // unique_ptr.
    tkFP_DriverMethod entries[3] = {};
    const char* const names[3] = {"OPEN", "PRINTFR", "CLOSE"};
    for (int i = 0; i < 3; ++i) {
        entries[i] = reinterpret_cast<tkFP_DriverMethod>(library->Resolve(names[i]));
        if (!entries[i]) {
            ShowUserMessage(let_error,
                            QStringLiteral("Unable to find function %1 in %2").arg(QLatin1String(names[i]), file));
            return false;
        }
    }
    QString answer;
    // The OPEN packet carries handle 0, since the driver hands out the handle in its answer.
    const int16_t result = CallDriver(entries[0], fPacketHeader->Serialize(0), answer, error);
    if (result != 0) {
        ShowUserMessage(let_error, error.isEmpty() ? QStringLiteral("FiscalProcessor error %1").arg(result) : error);
        return false;
    }
    bool numeric = false;
    // A missing Handle element turns into empty text, which fails toInt just like "abc" does, so
    // both are refused.
    const int32_t handle = DriverAnswerElement(answer, "Handle").value_or(QString()).toInt(&numeric);
    if (!numeric) {
        ShowUserMessage(let_error, QStringLiteral("Invalid answer from FiscalProcessor: no Handle"));
        return false;
    }
    // The driver's state is replaced only after a valid answer. Moving the new library in destroys
    // the TLibrary of the previous loading.
    fDLLHandle = std::move(library);
    fOpenDriver = entries[0];
    fPrintReceipt = entries[1];
    fCloseDriver = entries[2];
    fHandle = handle;
    // A missing Mode compares as empty, so that driver is taken as one that registers.
    fValidating =
        DriverAnswerElement(answer, "Mode").value_or(QString()).compare(QLatin1String("VALIDATE"), Qt::CaseInsensitive)
        == 0;
    return true;
}

std::optional<QString> DriverAnswerElement(const QString& aXmlOut, const char* aName)
{
    pugi::xml_document doc;
    // Wrapping the answer in Root lets several top-level elements parse as one document. For
    // "<Handle>7</Handle><Mode>VALIDATE</Mode>", Handle gives "7"; when a name occurs twice, the
    // first one is taken.
    const QByteArray text = (QStringLiteral("<Root>") + aXmlOut + QStringLiteral("</Root>")).toUtf8();
    if (!doc.load_buffer(text.constData(), size_t(text.size())))
        return std::nullopt;
    const pugi::xml_node element = doc.child("Root").child(aName);
    if (!element)
        return std::nullopt;
    return QString::fromUtf8(element.text().get()).trimmed();
}

int16_t CallDriver(tkFP_DriverMethod aMethod, const QString& aXmlIn, QString& aXmlOut, QString& aErrorMessage)
{
    // The destructor frees the input string on every exit, including an exception thrown out of
    // aMethod.
    struct TInput
    {
        char16_t* fText;
        ~TInput() { DriverStringFree(fText); }
    } input{DriverStringAlloc(aXmlIn)};
    TDriverString out, error;
    const int16_t result = aMethod(input.fText, out.Out(), error.Out());
    // The texts are copied out here, before out and error are destroyed at the end of the
    // function.
    aXmlOut = out.Text();
    aErrorMessage = error.Text();
    return result;
}
