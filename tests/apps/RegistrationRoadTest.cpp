// The registration road as a shop runs it, program by program: a back office whose hand-written and
// recovered documents wait, docregister handing them to the reference driver, which registers them into
// the registry, and the export of the store's year, which must carry them signed and valid.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>

namespace {

const QString kAuditFile = QStringLiteral("SAFT-PT_001_20240101_20241231.xml");

class RegistrationRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        Run(QStringLiteral(MAKE_SAMPLE_REGISTRY_EXE), {"--count", "50"}, 0);
        Run(QStringLiteral(MAKE_SAMPLE_BACKOFFICE_EXE), {"--faulty", "2", "--ini-dir", fDir.path()}, 0);
    }

    tProgramRun Run(const QString& aProgram, const QStringList& aArguments, int aExitCode)
    {
        const tProgramRun run = RunProgram(
            aProgram, aArguments, fDir.path(),
            {QStringLiteral("SAFT_WINDOWS_DIR=") + fDir.path(), QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        EXPECT_EQ(run.exitCode, aExitCode) << aProgram.toStdString() << '\n' << run.err.toStdString();
        return run;
    }
    QString Register() { return Run(QStringLiteral(DOCREGISTER_EXE), {"/BATCH", "/ALL"}, 1).out.trimmed(); }

    // The documents of the driver's series for hand-written (M) and recovered (R) documents, each with the
    // paper document it stands for.
    std::map<std::string, std::string> RegisteredDocuments()
    {
        Run(QStringLiteral(AUDITEXPORT_EXE), {"/BATCH", "/STORE=001", "/YEAR=2024"}, 0);
        pugi::xml_document file;
        EXPECT_TRUE(file.load_file(fDir.filePath(kAuditFile).toLocal8Bit().constData()));
        std::map<std::string, std::string> found;
        for (const pugi::xpath_node& invoice :
             file.select_nodes("//Invoice[contains(InvoiceNo, 'AM/') or contains(InvoiceNo, 'AR/')]"))
            found[invoice.node().child_value("InvoiceNo")] = invoice.node().child_value("HashControl");
        return found;
    }

    QTemporaryDir fDir;
};

}

TEST_F(RegistrationRoadTest, TheWaitingDocumentsReachTheAuditFileSignedOnceAndValid)
{
    EXPECT_TRUE(Register().endsWith(QStringLiteral("4 registered, 0 already registered, 2 refused")));
    const std::map<std::string, std::string> expected{
        {"FR 2024AM/1", "1-FRM MAN2024/1"},
        {"NC 2024AM/1", "1-NCM MAN2024/1"},
        {"FR 2024AR/1", "1-FRD FR REC2024/1"},
        {"NC 2024AR/1", "1-NCD NC REC2024/1"},
    };
    EXPECT_EQ(RegisteredDocuments(), expected);
    ExpectValidAuditFile(fDir.filePath(kAuditFile));
    const tProgramRun check =
        Run(QStringLiteral(SAFTCHECK_EXE),
            {"--saft", kAuditFile, "--publicKey", "_PTPublicKey.pem", "--output", "saftcheck-report.txt"}, 0);
    QFile report(fDir.filePath(QStringLiteral("saftcheck-report.txt")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readLine().trimmed().endsWith("0 errors, 0 warnings: valid"));

    // A second pass, as a nightly run makes it over documents the back office still lists, registers
    // nothing twice: the registry keeps one of each, and only the faulty two are refused.
    EXPECT_TRUE(Register().endsWith(QStringLiteral("0 registered, 4 already registered, 2 refused")));
    EXPECT_EQ(RegisteredDocuments(), expected);
}
