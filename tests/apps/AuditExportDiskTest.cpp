// The export's files on the disk, run as the real program: a full disk, the spool's named files where the
// system has no unnamed ones, and the writing out of the file before the export says it is written.
#include "AuditExportRun.h"
#include "FileSystemSupport.h"
#include "TestSupport.h"
#include "uSampleRegistry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {
// A sample registry with auditexport.ini beside it, in a folder that is the current one while it lives.
class TSampleFolder
{
public:
    explicit TSampleFolder(int aReceipts)
    {
        tkSampleRegistryOptions options;
        options.FileName = fDir.filePath(QStringLiteral("sample-registry.db"));
        options.ReceiptCount = aReceipts;
        fStore = MakeSampleRegistry(options).StoreCodes.value(0);
        QDir::setCurrent(fDir.path());
    }
    ~TSampleFolder() { QDir::setCurrent(fPrevious); }

    QString Path(const QString& aName) const { return fDir.filePath(aName); }
    QStringList Export(const QString& aOut) const
    {
        return {QStringLiteral("/BATCH"), "/STORE=" + fStore, QStringLiteral("/YEAR=2024"), "/OUT=" + aOut};
    }

private:
    QString fPrevious = QDir::currentPath();
    QTemporaryDir fDir;
    QString fStore;
};

QStringList Listing(const QString& aFolder)
{
    return QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

const QRegularExpression kSpoolName(QStringLiteral("^\\.SAFT-PT-[A-Za-z0-9]{6}\\.spool$"));

QStringList Spools(const QString& aFolder)
{
    return Listing(aFolder).filter(kSpoolName);
}

void WriteFile(const QString& aFileName, const QByteArray& aBytes)
{
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
}

// An export started under the shim that stops once its first spool is made and held: one still at work.
class TRunningExport
{
public:
    TRunningExport(const QStringList& aArguments, const QStringList& aShimSettings)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : ShimEnvironment(aShimSettings + QStringList{"SHIM_STOP_AFTER_LOCK=.spool"}))
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        fProcess.setProcessEnvironment(environment);
        fProcess.start(QStringLiteral(AUDITEXPORT_EXE), aArguments);
    }
    ~TRunningExport()
    {
        if (fProcess.state() != QProcess::NotRunning) {
            fProcess.kill();
            fProcess.waitForFinished(20000);
        }
    }

    bool WaitUntilStopped()
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(fProcess.processId()));
        for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); QThread::msleep(20)) {
            // "pid (name) state ...": T while stopped.
            if (stat.open(QIODevice::ReadOnly)
                && QString::fromLatin1(stat.readAll()).section(QStringLiteral(") "), 1).startsWith(u'T'))
                return true;
            stat.close();
        }
        return false;
    }
    int GoOn()
    {
        ::kill(pid_t(fProcess.processId()), SIGCONT);
        fProcess.waitForFinished(60000);
        return fProcess.exitCode();
    }
    void Kill()
    {
        fProcess.kill();
        fProcess.waitForFinished(20000);
    }

private:
    QProcess fProcess;
};
}

// A shop's disk that fills up must end the export with the system's reason, the file it could not write,
// and no receipt named as if it were at fault; an earlier file stays, and nothing else is left. A write the
// disk took in part gave no reason at all ("Unknown error").
TEST(AuditExportDisk, AFullDiskSaysSoAndLeavesTheEarlierFile)
{
    TSampleFolder sample(1000);
    QDir().mkdir(sample.Path("disk"));
    WriteFile(sample.Path("disk/audit.xml"), "earlier");
    struct Case
    {
        tSmallFileSystem disk;
        const char* name;
    };
    const Case cases[] = {
        {{"8m", true, sample.Path("disk"), sample.Path("full")}, "no room at all"},
        {{"1m", false, sample.Path("disk"), sample.Path("small")}, "room for part of the invoices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tProgramRun run;
        if (!RunOnSmallFileSystem(c.disk, QStringLiteral(AUDITEXPORT_EXE), sample.Export(sample.Path("disk/audit.xml")),
                                  run))
            GTEST_SKIP() << "no file system of its own can be made here: " << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Unable to write the file \"%1\": No space left on device")
                                         .arg(sample.Path("disk/.SAFT-PT-XXXXXX.spool"))))
            << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("stored receipt")) << run.err.toStdString();
        EXPECT_EQ(Listing(c.disk.After), QStringList{"audit.xml"});
        EXPECT_EQ(ReadFileBytes(c.disk.After + "/audit.xml"), "earlier");
    }
}

// The export says "written" only once the file, and then its name, are on the disk, with an unnamed spool
// and with a named one alike.
TEST(AuditExportDisk, TheFileIsOnTheDiskBeforeTheExportEnds)
{
    TSampleFolder sample(50);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named spools" : "unnamed spools");
        const QString log = sample.Path("calls.log"), out = sample.Path("audit.xml");
        QFile::remove(log);
        QStringList shim{"SHIM_LOG=" + log};
        if (named)
            shim << QStringLiteral("SHIM_NO_UNNAMED_FILES=1");
        const tRun run = RunAuditExport(sample.Export(out), ShimEnvironment(shim));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(WrittenOutBeforeNamed(log, out));
        EXPECT_TRUE(Spools(sample.Path("")).isEmpty());
    }
}

// Where the system has no unnamed files, each spool has a name of its own pattern beside the audit file. An
// export killed at work leaves its spool; the next export in that folder removes it, but never the spool of
// an export still running, which goes on to write its file.
TEST(AuditExportDisk, SpoolsOfKilledExportsGoAndThoseOfRunningOnesStay)
{
    TSampleFolder sample(50);
    const QString folder = sample.Path("");
    const QStringList namedSpools{"SHIM_NO_UNNAMED_FILES=1"};
    // Names near the pattern are the user's, whatever they hold.
    const QStringList others{".SAFT-PT-abc.spool", "SAFT-PT-abcdef.spool", ".SAFT-PT-abcdef.spool.keep"};
    for (const QString& name : others)
        WriteFile(sample.Path(name), "the user's");

    TRunningExport killed(sample.Export(sample.Path("killed.xml")), namedSpools);
    ASSERT_TRUE(killed.WaitUntilStopped());
    killed.Kill();
    const QStringList left = Spools(folder);
    ASSERT_EQ(left.size(), 1);   // what a killed export leaves

    TRunningExport running(sample.Export(sample.Path("running.xml")), namedSpools);
    ASSERT_TRUE(running.WaitUntilStopped());
    const QStringList held = Spools(folder);
    EXPECT_FALSE(held.contains(left.first()));   // removed before the running export made its own
    EXPECT_EQ(held.size(), 1);

    const tRun later = RunAuditExport(sample.Export(sample.Path("later.xml")), ShimEnvironment(namedSpools));
    EXPECT_EQ(later.exitCode, 0) << later.err.toStdString();
    EXPECT_EQ(Spools(folder), held);
    EXPECT_EQ(running.GoOn(), 0);
    ExpectValidAuditFile(sample.Path("running.xml"));
    EXPECT_TRUE(Spools(folder).isEmpty());
    for (const QString& name : others)
        EXPECT_EQ(ReadFileBytes(sample.Path(name)), "the user's") << name.toStdString();
}
