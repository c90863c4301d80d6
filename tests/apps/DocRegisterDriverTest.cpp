// The packet header filled from a back office's configuration, and the loading of a real driver
// library from the folders the installation controls: the test drivers lie beside the test program.
#include "DbCommand.h"
#include "TestSupport.h"
#include "uSAFTPTManualDocs01.h"
#include "uSampleBackOffice.h"
#include "uTK_Mercalto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tConfig = std::vector<std::pair<QString, QString>>;

// A sample back office in a folder that is the current directory while the test runs, with a copy of
// the test driver there, where no driver is ever loaded from.
class DocRegisterDriverTest : public ::testing::Test
{
protected:
    // The current directory changes to the temporary folder before the back office is built. A
    // copy of the test driver is placed there under the file name of a driver called Stray. No ini
    // file is written, so Configure sets the proxy's connection by hand.
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fPrevious = QDir::currentPath();
        QDir::setCurrent(fDir.path());
        tkSampleBackOfficeOptions options;
        options.FileName = fDir.filePath(QStringLiteral("bo.db"));
        options.WriteIniFile = false;
        MakeSampleBackOffice(options);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_DRIVER), TfrmMain::DriverFileName(QStringLiteral("Stray"))));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the proxy goes first, then the previous directory is restored.
        fProxy.reset();
        QDir::setCurrent(fPrevious);
    }

    // A new proxy (nothing cached) on the back office, its configuration changed first.
    void Configure(const tConfig& aValues)
    {
        // Resetting first destroys the previous proxy before the new one connects, so values it
        // read earlier cannot carry over; the global MercaltoProxy then points at the new one.
        fProxy.reset();
        fProxy = std::make_unique<tTK_MercaltoProxy>();
        MercaltoProxy = fProxy.get();
        fProxy->SetDataSource(QStringLiteral("sqlite"));
        fProxy->SetDbName(fDir.filePath(QStringLiteral("bo.db")));
        ASSERT_TRUE(fProxy->Connect()) << fProxy->ConnectionError().toStdString();
        // Each pair rewrites the value of the configuration row with that name, and a name with no
        // row changes nothing. The rows stay changed in the database, so inside one test each case
        // starts from what the earlier cases set.
        for (const auto& [name, value] : aValues)
            fProxy->ExecuteSQLCommand(QStringLiteral("update elcfv00f set cvval=:v where cvvar=:n"),
                                      {MakeSQLParam("v", value), MakeSQLParam("n", name)});
    }

    // Texts of every recorded message, whatever its kind, in the order recorded.
    QStringList Messages() const
    {
        QStringList texts;
        for (const auto& [kind, text] : fMessages.Messages())
            texts << text;
        return texts;
    }

    QTemporaryDir fDir;
    QString fPrevious;
    std::unique_ptr<tTK_MercaltoProxy> fProxy;
    TRecordingPresenter fMessages;
    // Members are built in declaration order, so the form is built after the presenter and
    // destroyed before it.
    TfrmMain fForm;
};

// A parameter string naming the test driver and nothing else.
const QString kDriver = QStringLiteral("FP=testfiscaldriver;");

}

TEST_F(DocRegisterDriverTest, TheHeaderIsFilledFromTheConfiguration)
{
    const struct
    {
        tConfig fConfig;
        // Type, URL, Address, Port, AuthType, SerialPort, Speed, DataBits, Parity, StopBits, timeouts
        const char* fConnection;
        const char* fParameters;
    } cases[] = {
        {{{"Cfg_ModConCas", "E"}, {"Cfg_IPACas", "fp.local:8080"}, {"Cfg_ComCas", "0"}},
         "HTTP|http://fp.local:8080|fp.local|8080|None||0|0||0|5000|10000",
         "REGISTRY,LAYOUT,DEVICENAME,CONNECTTIMEOUT,READTIMEOUT"},
        {{{"Cfg_ModConCas", "P"}, {"Cfg_IPACas", "HTTPS://fp"}, {"Cfg_AuthCas", "B"}},
         "Spool|HTTPS://fp|fp|0|Basic||0|0||0|5000|10000",
         nullptr},
        {{{"Cfg_ModConCas", "T"}, {"Cfg_IPACas", "http://fp:81/x"}},
         "TCP|http://fp:81/x|fp|81|Basic||0|0||0|5000|10000",
         nullptr},
        {{{"Cfg_ModConCas", "e"}, {"Cfg_IPACas", ""}, {"Cfg_AuthCas", "x"}, {"Cfg_ComCas", "abc"}},
         "|||0|||0|0||0|5000|10000",
         nullptr},
        {{{"Cfg_ModConCas", "S"},
          {"Cfg_IPACas", "printer"},
          {"Cfg_ComCas", "3"},
          {"Cfg_SplCas", "9600"},
          {"Cfg_BitCas", "8"},
          {"Cfg_ParCas", "Even"},
          {"Cfg_StpCas", "x"},
          {"Cfg_AuthCas", "N"},
          {"Cfg_ParAddGPCsh", "FP=testfiscaldriver;FPLayout=R1;;FPBaud=9600"}},
         "SERIAL|http://printer|printer|0|None|COM3|9600|8|Even|0|2000|2000",
         "LAYOUT"},
    };
    for (const auto& k : cases) {
        tConfig config = k.fConfig;
        Configure(config);
        fForm.BuildHeader(QStringLiteral("OPEN"));
        const kVKDPacketHeader& h = *fForm.PacketHeader();
        const kVKDConnection& c = h.Connection();
        const QString connection = QStringList{c.Type(),
                                               c.URL(),
                                               c.Address(),
                                               QString::number(c.Port()),
                                               c.AuthType(),
                                               c.SerialPort(),
                                               QString::number(c.Speed()),
                                               QString::number(c.DataBits()),
                                               c.Parity(),
                                               QString::number(c.StopBits()),
                                               QString::number(c.ConnectTimeout()),
                                               QString::number(c.ReadTimeout())}
                                       .join(u'|');
        EXPECT_EQ(connection, QString::fromUtf8(k.fConnection)) << k.fConnection;
        // Only the last case sets Cfg_ParAddGPCsh, as its last pair. The earlier cases therefore
        // see the sample back office's own value, which is expected to name RefFiscalDriver.
        EXPECT_EQ(
            h.Type() + h.Driver() + h.LogId() + h.Method(),
            QStringLiteral("FISCALPRINTER%1SAFTManualOPEN")
                .arg(config.back().second.startsWith("FP=testfiscaldriver") ? "testfiscaldriver" : "RefFiscalDriver"));
        // Parameter names are the part of each line before the first =. In the last case only
        // FPLayout shows up, as LAYOUT, and the empty segment between ;; adds nothing.
        if (k.fParameters) {
            QStringList names;
            for (const QString& line : h.Parameters())
                names << line.section(u'=', 0, 0);
            EXPECT_EQ(names.join(u','), QString::fromUtf8(k.fParameters));
        }
    }
}

// Each refused value makes BuildHeader throw, and the text ErrorOf reports must be exactly the
// message. The cases are a port that is not a number, an empty port after the colon, and parity N
// with a serial port set; in the last case the URL is empty, so there is no port to parse.
TEST_F(DocRegisterDriverTest, SettingsTheConnectionRefusesStopTheHeader)
{
    const struct
    {
        tConfig fConfig;
        const char* fError;
    } cases[] = {
        {{{"Cfg_IPACas", "fp:80a"}}, "'80a' is not a valid integer value"},
        {{{"Cfg_IPACas", "fp:"}}, "'' is not a valid integer value"},
        {{{"Cfg_IPACas", ""}, {"Cfg_ComCas", "1"}, {"Cfg_ParCas", "N"}}, "Parity N not valid"},
    };
    for (const auto& k : cases) {
        Configure(k.fConfig);
        EXPECT_EQ(ErrorOf([&] { fForm.BuildHeader(QStringLiteral("OPEN")); }), QString::fromUtf8(k.fError));
    }
}

TEST_F(DocRegisterDriverTest, LoadingTellsWhyADriverCannotBeUsed)
{
    // The test driver's folder in native separators, which the messages name among the folders
    // searched.
    const QString here = QDir::toNativeSeparators(QFileInfo(QStringLiteral(TEST_DRIVER)).absolutePath());
    const struct
    {
        const char* fParameters;
        QString fMessage;   // the start of it
    } cases[] = {
        {"FP=Missing",
         "Unable to find FiscalProcessor: " + TfrmMain::DriverFileName("Missing") + " is in neither " + here},
        {"FP=", "Unable to find FiscalProcessor"},
        // In the current directory only.
        {"FP=Stray", "Unable to find FiscalProcessor: Stray"},
        {"FP=brokendriver", "Unable to load library " + here + QDir::separator() + "brokendriver"},
        {"FP=testfiscaldriver_noprint", "Unable to find function PRINTFR in " + here},
        {"FP=testfiscaldriver;FPMode=refuse", "Device offline"},
        {"FP=testfiscaldriver;FPMode=mute", "FiscalProcessor error 9"},
        {"FP=testfiscaldriver;FPMode=nohandle", "Invalid answer from FiscalProcessor: no Handle"},
    };
    // Messages pile up across cases, and each case is checked against the last one. The cases
    // cover a missing file, an empty name, a copy found only in the current directory, a library
    // that fails to load, and one lacking PRINTFR. The rest are the test driver's modes refuse,
    // mute and nohandle, which report the device's text, error 9 and a missing Handle.
    for (const auto& k : cases) {
        Configure({{"Cfg_ParAddGPCsh", QString::fromUtf8(k.fParameters)}});
        EXPECT_FALSE(fForm.LoadPrinterDriver()) << k.fParameters;
        ASSERT_FALSE(Messages().isEmpty());
        EXPECT_TRUE(Messages().last().startsWith(k.fMessage))
            << k.fParameters << ": " << Messages().last().toStdString();
    }
    // Index 3 is the brokendriver case only if each earlier case added exactly one message; its
    // text carries the loader's error code.
    EXPECT_TRUE(Messages()[3].contains(QStringLiteral(". Error code: [")));
}

// Whoever can write the configuration must not choose the code every user runs: a driver is named by its
// bare name and found only in the program's folder or its drivers folder.
TEST_F(DocRegisterDriverTest, ADriverNamedWithAFolderIsRefusedAndNothingIsLoaded)
{
    // Absolute paths, ../, forward and back slashes and a drive prefix are all refused, and so are
    // ".." and "..Stray", which hold no separator. The message quotes the name as configured, and
    // Handle stays 0, showing nothing was loaded.
    for (const QString& name : {fDir.filePath(QStringLiteral("Stray")), QStringLiteral("../apps/testfiscaldriver"),
                                QStringLiteral("sub/Stray"), QStringLiteral("sub\\Stray"), QStringLiteral("C:Stray"),
                                QStringLiteral(".."), QStringLiteral("..Stray")}) {
        Configure({{"Cfg_ParAddGPCsh", "FP=" + name + ";FPLayout=R1"}});
        EXPECT_FALSE(fForm.LoadPrinterDriver()) << name.toStdString();
        EXPECT_EQ(fForm.Handle(), 0) << name.toStdString();
        ASSERT_FALSE(Messages().isEmpty());
        EXPECT_TRUE(Messages().last().startsWith(
            QStringLiteral("Cfg_ParAddGPCsh names the driver \"FP=%1\", which is no bare library name").arg(name)))
            << Messages().last().toStdString();
    }
}

TEST(DocRegisterDriverFolders, TheProgramsFolderComesFirstThenItsDriversFolder)
{
    // The program folder is passed with a trailing separator and comes back without it. The
    // drivers folder is beside the program on Windows and, elsewhere, ../lib/saftpt/drivers from
    // the bin folder.
    const QString program = QDir::toNativeSeparators(QStringLiteral("/opt/shop/bin"));
#ifdef Q_OS_WIN
    const QString drivers = QStringLiteral("/opt/shop/bin/drivers");
#else
    const QString drivers = QStringLiteral("/opt/shop/lib/saftpt/drivers");
#endif
    EXPECT_EQ(TfrmMain::DriverFolders(program + QDir::separator()),
              (QStringList{program, QDir::toNativeSeparators(drivers)}));
}

TEST_F(DocRegisterDriverTest, AnOpenedDriverGivesItsHandleAndAFailureLaterKeepsIt)
{
    // The test driver answers with handle 17, and the later failing load leaves it in place
    // instead of clearing it.
    Configure({{"Cfg_ParAddGPCsh", kDriver}});
    ASSERT_TRUE(fForm.LoadPrinterDriver()) << Messages().join('\n').toStdString();
    EXPECT_EQ(fForm.Handle(), 17);
    EXPECT_TRUE(Messages().isEmpty());
    Configure({{"Cfg_ParAddGPCsh", "FP=TestDriver;FPMode=refuse"}});
    EXPECT_FALSE(fForm.LoadPrinterDriver());
    EXPECT_EQ(fForm.Handle(), 17);
}
