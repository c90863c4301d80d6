// The four programs as an administrator meets them once installed: help and version with no display,
// a batch run's unknown switch refused, and a log kept where the program cannot write beside itself.
#include "TestSupport.h"
#include "uTK_Base.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct tProgram
{
    const char* name;
    const char* path;
    QStringList unknownInBatch;   // a batch command line with a switch the program does not know
};

const tProgram kPrograms[] = {
    {"auditexport", AUDITEXPORT_EXE, {"/BATCH", "/STORE=001", "/YEAR=2024", "/bogus"}},
    {"docregister", DOCREGISTER_EXE, {"/BATCH", "/ALL", "--bogus"}},
    {"registryadmin", REGISTRYADMIN_EXE, {"/BATCH", "/DS=sqlite", "/Nowindow"}},
    {"saftcheck", SAFTCHECK_EXE, {"--saft", "x.xml", "--bogus"}},
};

// No display of any kind: a program that opened a window here would fail to start.
const QStringList kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

// The version the program's own table ends with.
QString TableVersion(const char* aProgram)
{
    tTK_ApplicationInfo info;
    info.Load(
        TStringTable::FromResource(qEnvironmentVariable("SAFT_SOURCE_DIR") + "/apps/" + aProgram + "/version.txt"));
    return info.Version();
}
}

TEST(InstalledProgram, HelpVersionAndUnknownSwitchesNeedNoDisplay)
{
    QTemporaryDir dir;
    for (const tProgram& p : kPrograms) {
        SCOPED_TRACE(p.name);
        for (const char* help : {"--help", "-h", "/?"}) {
            const tProgramRun run = RunProgram(p.path, {help}, dir.path(), kNoDisplay);
            EXPECT_EQ(run.exitCode, 0) << help << run.err.toStdString();
            EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: ") + p.name)) << run.out.toStdString();
        }
        const QString version = TableVersion(p.name);
        ASSERT_FALSE(version.isEmpty());
        for (const char* ask : {"--version", "/VERSION", "/version"}) {
            const tProgramRun run = RunProgram(p.path, {ask}, dir.path(), kNoDisplay);
            EXPECT_EQ(run.exitCode, 0) << ask << run.err.toStdString();
            EXPECT_EQ(run.out.section(u'\n', 0, 0), QStringLiteral("%1 %2").arg(p.name, version)) << ask;
        }
        const tProgramRun unknown = RunProgram(p.path, p.unknownInBatch, dir.path(), kNoDisplay);
        EXPECT_EQ(unknown.exitCode, 2) << unknown.err.toStdString();
        EXPECT_TRUE(unknown.err.contains(QStringLiteral("Usage: ") + p.name)) << unknown.err.toStdString();
        EXPECT_FALSE(unknown.out.contains("Usage:"));
    }
}

// A copy of auditexport in a folder where LogFiles cannot be made, as under /usr/bin for a user; a bad
// command line gives one error line to log.
TEST(InstalledProgram, TheLogGoesToTheStateFolderElseToStandardError)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath("bin"));
    const QString program = root.filePath("bin/auditexport");
    ASSERT_TRUE(QFile::copy(AUDITEXPORT_EXE, program));
    QFile blocker(root.filePath("bin/LogFiles"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString error = QStringLiteral(" - ERROR - You must select a store");
    const auto run = [&](const QStringList& aEnvironment) {
        return RunProgram(program, {"/BATCH", "/YEAR=2024"}, root.path(), aEnvironment);
    };

    struct Case
    {
        QStringList environment;
        QString log;   // empty: no folder can be had
    };
    const Case cases[] = {
        {{"XDG_STATE_HOME=" + root.filePath("state"), "HOME=" + root.filePath("home")},
         root.filePath("state/auditexport/auditexport.log")},
        {{"XDG_STATE_HOME=relative/is/ignored", "HOME=" + root.filePath("home")},
         root.filePath("home/.local/state/auditexport/auditexport.log")},
        {{"XDG_STATE_HOME=", "HOME=" + root.filePath("bin/LogFiles/home")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.join(' ').toStdString());
        const tProgramRun result = run(c.environment);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.contains("auditexport: You must select a store")) << result.err.toStdString();
        if (c.log.isEmpty()) {
            EXPECT_TRUE(result.err.contains(error)) << result.err.toStdString();
        } else {
            EXPECT_TRUE(QString::fromUtf8(ReadFileBytes(c.log)).contains(error)) << c.log.toStdString();
            EXPECT_FALSE(result.err.contains(error));
        }
    }
    EXPECT_TRUE(QFileInfo(root.filePath("bin/LogFiles")).isFile());
    EXPECT_FALSE(QFile::exists(root.filePath("auditexport.log")));   // never the current folder
}
