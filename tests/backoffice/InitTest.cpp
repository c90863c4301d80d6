/*
 * Tests the proxy's Init. It finds mer.ini in the Windows directory, then beside the executable,
 * then in the program's folder below the Windows directory. It then picks the environment section,
 * applies the command-line switches, chooses the user, loads setup files and, for a
 * single-instance start, takes the program lock. The fixture points SAFT_WINDOWS_DIR at a
 * temporary directory and fixes COMPUTERNAME and USERNAME, so file paths, lock rows and messages
 * are predictable. Each written file is recorded and removed in TearDown. Init runs under its own
 * command line, and every Init expected to succeed is preceded by ExpectConnect.
 */
#include "ProxyFixture.h"

#include "uTK_Base.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Files the test writes beside the executable or in the Windows directory; removed afterwards.
class InitTest : public ProxyTest
{
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        // A skipped run sets no environment, and TearDown's unsets are harmless then.
        if (IsSkipped())
            return;
        ASSERT_TRUE(fWindowsDir.isValid());
        // The proxy's Windows directory comes from this variable, so every Windows-side file lives
        // in fWindowsDir.
        qputenv("SAFT_WINDOWS_DIR", QFile::encodeName(fWindowsDir.path()));
        // These fixed names reach the lock row (MERCUSER 'winuser', PCNAME 'PC01'), the default
        // user and the per-computer setup file name "_PC01.ini".
        qputenv("COMPUTERNAME", "PC01");
        qputenv("USERNAME", "winuser");
    }

    // Files beside the executable are outside the temporary directory, so each recorded path is
    // removed here. The variables are cleared for the suites that follow.
    void TearDown() override
    {
        for (const QString& file : fWritten)
            QFile::remove(file);
        qunsetenv("SAFT_WINDOWS_DIR");
        qunsetenv("COMPUTERNAME");
        qunsetenv("USERNAME");
    }

    // The path is recorded only after a successful open, and the QFile closes on leaving the
    // function, so the text is on disk before Init reads it.
    void Write(const QString& aPath, const QByteArray& aText)
    {
        QFile f(aPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << aPath.toStdString();
        f.write(aText);
        fWritten << aPath;
    }

    // Native separators, because this text is compared with IniFileName.
    QString WindowsMerIni() const { return QDir::toNativeSeparators(fWindowsDir.filePath("mer.ini")); }
    // The installed program's settings folder, /etc/<program> below the Windows directory's stand-in.
    QString SystemFile(const QString& aName) const
    {
        // Creates the program-named folder on demand so Write can create files inside it.
        QDir(fWindowsDir.path()).mkpath(GetExeBaseName());
        return QDir::toNativeSeparators(fWindowsDir.filePath(GetExeBaseName() + "/" + aName));
    }
    static QString ExeMerIni() { return GetExeDir() + "mer.ini"; }

    // The command line is replaced only while Init runs. aSingleInstance asks Init to take the
    // program lock.
    bool Init(const QStringList& aArgs, bool aSingleInstance = false)
    {
        TCommandLineScope args(aArgs);
        return fProxy.Init(aSingleInstance);
    }

    QTemporaryDir fWindowsDir;
    QStringList fWritten;
};

// Shop1 has remote and local server settings and EnvType TEST. Shop2 has a remote server only and
// EnvType prod. Lines end in CRLF.
const QByteArray kMerIni = "[Velmora]\r\nCfg_DataSource=GENERAL\r\n"
                           "[Shop1]\r\nCfg_DataSource=SRV1\r\nCfg_DbName=Shop\r\nCfg_UserName=sa\r\nCfg_UserPwd=pw\r\n"
                           "Cfg_DataSourceLocal=LOCALSRV\r\nCfg_DbNameLocal=ShopLocal\r\nCfg_EnvType=TEST\r\n"
                           "[Shop2]\r\nCfg_DataSource=SRV2\r\nCfg_DbName=Other\r\nCfg_EnvType=prod\r\n";

}

// With no switch the environment is Shop1. /ENV= or /ENV: picks a section and ignores the text
// after '|'. /loc reads the Local keys and leaves the user empty. "shop2" matches its section
// ignoring case but is kept as typed, and with /LOC=1 it finds no Local keys, so server and
// database are empty. Only EnvType TEST makes TestEnvironment true.
TEST_P(InitTest, ReadsTheEnvironmentOfMerIniAndConnects)
{
    struct Case
    {
        QStringList args;
        const char* environment;
        const char* dataSource;
        const char* dbName;
        const char* dbUser;
        bool test;
    };
    const Case cases[] = {
        {{}, "Shop1", "SRV1", "Shop", "sa", true},
        {{"/ENV=Shop2|ignored"}, "Shop2", "SRV2", "Other", "", false},
        {{"/loc"}, "Shop1", "LOCALSRV", "ShopLocal", "", true},
        {{"/ENV:shop2", "/LOC=1"}, "shop2", "", "", "", false},
    };
    Write(WindowsMerIni(), kMerIni);
    for (const Case& c : cases) {
        // Every successful Init connects, so each case scripts one connect.
        fServer.ExpectConnect();
        EXPECT_TRUE(Init(c.args)) << c.args.join(' ').toStdString();
        EXPECT_TRUE(fProxy.Active());
        EXPECT_EQ(fProxy.IniFileName(), WindowsMerIni());
        EXPECT_EQ(fProxy.Environment(), c.environment);
        EXPECT_EQ(fProxy.DataSource(), c.dataSource);
        EXPECT_EQ(fProxy.DbName(), c.dbName);
        EXPECT_EQ(fProxy.DBUserName(), c.dbUser);
        EXPECT_EQ(fProxy.TestEnvironment(), c.test);
    }
    EXPECT_TRUE(Messages().isEmpty());
}

// Files are added from the lowest priority upward, so each Init shows the newest file winning over
// the ones written before it.
TEST_P(InitTest, PrefersTheWindowsDirectoryThenTheProgramDirectoryThenTheSystemSettingsFolder)
{
    Write(SystemFile("mer.ini"), "[Etc]\r\nCfg_DataSource=ETCSRV\r\n");
    fServer.ExpectConnect();
    EXPECT_TRUE(Init({}));
    EXPECT_EQ(fProxy.IniFileName(), SystemFile("mer.ini"));
    EXPECT_EQ(fProxy.DataSource(), "ETCSRV");

    Write(ExeMerIni(), "[Exe]\r\nCfg_DataSource=EXESRV\r\n");
    fServer.ExpectConnect();
    EXPECT_TRUE(Init({}));
    EXPECT_EQ(fProxy.IniFileName(), ExeMerIni());
    EXPECT_EQ(fProxy.DataSource(), "EXESRV");

    Write(WindowsMerIni(), "[Win]\r\nCfg_DataSource=WINSRV\r\n");
    fServer.ExpectConnect();
    EXPECT_TRUE(Init({}));
    EXPECT_EQ(fProxy.IniFileName(), WindowsMerIni());
    EXPECT_EQ(fProxy.DataSource(), "WINSRV");
}

TEST_P(InitTest, AMissingFileOrEnvironmentIsToldAndConnectsNothing)
{
    EXPECT_FALSE(Init({}));
    EXPECT_FALSE(fProxy.Active());
    Write(WindowsMerIni(), kMerIni);
    EXPECT_FALSE(Init({"/ENV=Nowhere"}));
    Write(ExeMerIni(), "[velmora]\r\nx=1\r\n");
    QFile::remove(WindowsMerIni());
    EXPECT_FALSE(Init({}));
    EXPECT_EQ(Messages(), (QStringList{"mer.ini file non found.", "Environment Nowhere non esistente",
                                       "Environment  non esistente"}));
    EXPECT_FALSE(fProxy.Connection().Connected());
    EXPECT_EQ(fServer.Connections(), 0);
}

// USERNAME is the default. /U= or /u: names the user in either case or separator. A forced user
// set on the proxy wins over both, and an empty forced user leaves the others in effect.
TEST_P(InitTest, TheUserComesFromTheSwitchTheEnvironmentOrTheForcedUser)
{
    Write(WindowsMerIni(), kMerIni);
    struct Case
    {
        QStringList args;
        const char* forced;
        const char* user;
    };
    const Case cases[] = {
        {{}, "", "winuser"},
        {{"/U=anna"}, "", "anna"},
        {{"/u:anna"}, "boss", "boss"},
        {{}, "boss", "boss"},
    };
    for (const Case& c : cases) {
        fProxy.SetForcedUser(c.forced);
        fServer.ExpectConnect();
        EXPECT_TRUE(Init(c.args));
        EXPECT_EQ(fProxy.User(), c.user) << c.args.join(' ').toStdString() << " forced " << c.forced;
    }
}

// While the program folder has no setup file, the per-computer file in the system folder is used,
// even without a section header. Once <exe>.ini exists it replaces that file. <exe>_PC01.ini then
// loads after it and overrides its values.
TEST_P(InitTest, LoadsTheSetupFileOfTheComputerFirstAndThePrograms)
{
    Write(WindowsMerIni(), kMerIni);
    const QString plain = GetExeDir() + GetExeBaseName() + ".ini";
    const QString computer = GetExeDir() + GetExeBaseName() + "_PC01.ini";
    // The system's settings folder counts only where the program's own folder has no setup file.
    Write(SystemFile(GetExeBaseName() + "_PC01.ini"), "Printer=ETC\r\n");
    fServer.ExpectConnect();
    ASSERT_TRUE(Init({}));
    EXPECT_EQ(fProxy.GetSetupValue("printer"), "ETC");
    Write(plain, "[Setup]\r\nDebug=1\r\nPrinter=LPT1\r\n");
    // Reloads setup files without another Init, picking up the file just written.
    fProxy.LoadSetup();
    // A Debug=1 line is readable but does not count as existing; the bare Debug line of the
    // computer file below does.
    EXPECT_FALSE(fProxy.ExistsSetupValue("debug"));
    EXPECT_EQ(fProxy.GetSetupValue("DEBUG"), "1");
    EXPECT_EQ(fProxy.GetSetupValue("printer"), "LPT1");

    Write(computer, "[Setup]\r\nDebug\r\nPrinter=COM2=fast\r\n");
    fProxy.LoadSetup();
    EXPECT_TRUE(fProxy.ExistsSetupValue("debug"));
    EXPECT_EQ(fProxy.GetSetupValue("debug"), "");
    // Only the first '=' splits, so the value keeps "COM2=fast" whole.
    EXPECT_EQ(fProxy.GetSetupValue("Printer"), "COM2=fast");
    EXPECT_FALSE(fProxy.ExistsSetupValue("[setup]x"));
}

// A single-instance Init inserts a PGM row named after the executable, with the user, computer and
// command line in its columns. On the real server the table must exist first.
TEST_P(InitTest, TheProgramLockDecidesASingleInstanceStart)
{
    Write(WindowsMerIni(), kMerIni);
    fServer.Table("aplck00f", kLockTableColumns);
    fServer.ExpectConnect();
    fServer.Expect(QStringLiteral("insert aplck00f (TYPE,NAME,IDENTIFIER,TIMELCK,SPID,SPTM,MERCUSER,PCNAME,PGMNAME,"
                                  "PGMPARAM) values ('PGM','backoffice_tests',0,{now},@@SPID,{now},'winuser','PC01',"
                                  "'backoffice_tests','/ENV=Shop1')"));
    EXPECT_TRUE(Init({"/ENV=Shop1"}, true));
    EXPECT_TRUE(fProxy.Active());
    EXPECT_TRUE(fProxy.SingleInstance());
    // Going away, the proxy lets the program lock go.
    fServer.Expect("DELETE APLCK00F WHERE Type='PGM' and Name='backoffice_tests' and Identifier=0");
}

// The insert hits an existing row. Its holder, session 60 with that login time, is still listed in
// sysprocesses. Init therefore returns false with one message naming the holder's computer, and
// keeps the connection open.
TEST_P(InitTest, ASecondCopyOfTheProgramIsRefused)
{
    SKIP_WHEN_REAL_SERVER("a lock held by another copy of the program");
    Write(WindowsMerIni(), kMerIni);
    fServer.ExpectConnect();
    fServer.ExpectFailure(QStringLiteral("insert aplck00f (TYPE,NAME,IDENTIFIER,TIMELCK,SPID,SPTM,MERCUSER,PCNAME,"
                                         "PGMNAME,PGMPARAM) values ('PGM','backoffice_tests',0,{now},@@SPID,{now},"
                                         "'winuser','PC01','backoffice_tests','')"),
                          "Violation of PRIMARY KEY constraint");
    fServer.Expect("select * from aplck00f where type='PGM' and name='backoffice_tests' and identifier=0 and "
                   "isnull(annullato,'')<>'S' order by type,name,identifier",
                   {{"SPID", "SPTM", "TIMELCK", "MERCUSER", "PCNAME", "PGMNAME"},
                    {{60, QVariant::fromValue(TDateTime::EncodeDate(2024, 1, 1)), QVariant::fromValue(TDateTime::Now()),
                      "anna", "PC09", "backoffice_tests"}}});
    // Both session number and login time must match, so a session number reused by a later login
    // would not count as the holder.
    fServer.Expect("select spid from master..sysprocesses where spid=60 and login_time='2024-01-01T00:00:00.000'",
                   {{"spid"}, {{60}}});
    EXPECT_FALSE(Init({}, true));
    EXPECT_FALSE(fProxy.Active());
    EXPECT_TRUE(fProxy.Connection().Connected());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains("Nome Computer: PC09"));
    // The refused copy leaves the running copy's lock alone as it goes (no further statement).
}

RUN_ON_BOTH_SERVERS(InitTest);
