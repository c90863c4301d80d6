// A full disk is never a success: findings that temporary space cannot hold, and a report that cannot be
// written whole, end in exit code 2 with a message, and no empty or partial report is put in place.
#include "FileSystemSupport.h"
#include "SaftCheckRun.h"
#include "SmallAuditFile.h"
#include "TestSupport.h"
#include "uSAFTCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {
tRun RunWithFileSizeLimit(qint64 aBytes, const QStringList& aArguments)
{
    const TFileSizeLimit limit(aBytes);
    return RunCheck(aArguments);
}
}

TEST(SaftCheckFullDisk, FindingsThatTemporarySpaceCannotHoldAreNotLostSilently)
{
    QTemporaryDir dir;
    const QString audit = dir.filePath("audit.xml");
    QString text = SmallAuditFile();
    const QString second = InvoiceOf(text, "FR 2024A/2");
    text.replace(second, second.repeated(60));   // a few kilobytes of findings: the number appears again
    WriteCp1252(audit, text);

    const tRun run = RunWithFileSizeLimit(1024, {"--saft", audit});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.report.startsWith(audit + ": 64 documents, 61 errors, 0 warnings: not valid\n"))
        << run.report.toStdString();
    const QString missing = QStringLiteral("findings are missing from this report: the temporary folder \"%1\" "
                                           "cannot hold them (File too large)")
                                .arg(QDir::toNativeSeparators(QDir::tempPath()));
    EXPECT_TRUE(run.report.contains("\nerror: ") && run.report.contains(missing)) << run.report.toStdString();
    EXPECT_TRUE(run.err.contains(missing)) << run.err.toStdString();
}

TEST(SaftCheckFullDisk, AReportThatCannotBeWrittenWholeIsAnError)
{
    QTemporaryDir dir;
    const QString audit = dir.filePath("audit.xml");
    WriteCp1252(audit, SmallAuditFile());
    const QString report = dir.filePath("report.txt");
    // The disk fills while the report is written: the earlier report stays as it was, or none appears.
    for (const QByteArray& earlier : {QByteArray(), QByteArray("an earlier report\n")}) {
        QFile::remove(report);
        if (!earlier.isEmpty()) {
            QFile file(report);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        const tRun run = RunWithFileSizeLimit(16, {"--saft", audit, "--output", report});
        EXPECT_EQ(run.exitCode, 2) << earlier.toStdString();
        EXPECT_TRUE(run.err.startsWith("saftcheck: the report cannot be written: Unable to write the file \"" + report
                                       + "\": "))
            << run.err.toStdString();
        EXPECT_EQ(QFile::exists(report), !earlier.isEmpty());
        if (!earlier.isEmpty()) {
            EXPECT_EQ(QString::fromUtf8(ReadFileBytes(report)), QString::fromUtf8(earlier));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), earlier.isEmpty() ? 1 : 2)
            << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    }

    // Standard output on a full device.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "no /dev/full here";
    QString errors;
    QTextStream out(&full), err(&errors);
    EXPECT_EQ(RunSaftCheck({"--saft", audit}, out, err), 2);
    err.flush();
    EXPECT_TRUE(errors.startsWith("saftcheck: the report cannot be written to standard output: "))
        << errors.toStdString();
}
