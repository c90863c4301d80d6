// What saftcheck takes from outside: a file that declares a DOCTYPE, a file that can be read only once (a FIFO,
// standard input), and a public key that is no key.
#include "SaftCheckRun.h"
#include "SmallAuditFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
QString WithDoctype(const QString& aDoctype, const QString& aFrom, const QString& aTo)
{
    QString text = SmallAuditFile();
    text.replace(QStringLiteral("\r\n<AuditFile "), "\r\n" + aDoctype + "\r\n<AuditFile ");
    return text.replace(aFrom, aTo);
}
}

TEST(SaftCheckInput, ADoctypeIsAnErrorAndNothingItNamesIsRead)
{
    QTemporaryDir dir;
    // Were the declarations outside the file read, "Bogus" would come into the header and the schema name it.
    WriteCp1252(dir.filePath("entity.xml"), "<Bogus/>");
    WriteCp1252(dir.filePath("declarations.dtd"), "<!ENTITY co \"<Bogus/>\">");
    const QString header = QStringLiteral("<Header><AuditFileVersion>");
    const QString withReference = QStringLiteral("<Header>&co;<AuditFileVersion>");
    struct Case
    {
        const char* declaration;
        QString text;
        bool readToTheEnd;
    };
    const std::vector<Case> cases{
        {"a bare DOCTYPE", WithDoctype("<!DOCTYPE AuditFile>", {}, {}), true},
        {"an internal entity",
         WithDoctype("<!DOCTYPE AuditFile [<!ENTITY co \"Loja\">]>", "<BusinessName>Loja<", "<BusinessName>&co;<"),
         true},
        {"an external entity",
         WithDoctype("<!DOCTYPE AuditFile [<!ENTITY co SYSTEM \"entity.xml\">]>", header, withReference), true},
        {"an external subset", WithDoctype("<!DOCTYPE AuditFile SYSTEM \"declarations.dtd\">", header, withReference),
         true},
        // An entity that no declaration read here gives is not well-formed where the subset has parameter
        // entities: the file cannot be read past it.
        {"an external parameter entity",
         WithDoctype("<!DOCTYPE AuditFile [<!ENTITY % p SYSTEM \"declarations.dtd\"> %p;]>", header, withReference),
         false},
    };
    for (const Case& c : cases) {
        const QString fileName = dir.filePath("audit.xml");
        WriteCp1252(fileName, c.text);
        const tRun run = RunCheck({"--saft", fileName});
        EXPECT_EQ(run.exitCode, 1) << c.declaration;
        EXPECT_TRUE(run.report.contains("\nerror, line 1: the file declares a DOCTYPE\n")) << c.declaration << "\n"
                                                                                           << run.report.toStdString();
        EXPECT_FALSE(run.report.contains("Bogus")) << c.declaration << "\n" << run.report.toStdString();
        if (c.readToTheEnd) {
            EXPECT_TRUE(run.report.startsWith(fileName + ": 5 documents, ")) << c.declaration << "\n"
                                                                             << run.report.toStdString();
        }
    }
}

// A pipe is read once: the file is opened once and read from its beginning to its end.
TEST(SaftCheckInput, AFifoAndStandardInputAreReadToTheirEnd)
{
    QTemporaryDir dir;
    const QString audit = dir.filePath("audit.xml");
    WriteCp1252(audit, SmallAuditFile());
    const QString fifo = dir.filePath("audit.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case
    {
        QString saft, name;
    };
    for (const Case& c : {Case{"-", "(standard input)"}, Case{fifo, fifo}}) {
        QProcess writer, check;
        // The writer opens the FIFO in a process of its own: opening it blocks until saftcheck opens it too.
        if (c.saft == fifo)
            writer.start("sh", {"-c", "cat \"$1\" > \"$2\"", "sh", audit, fifo});
        check.start(SAFTCHECK_EXE, {"--saft", c.saft, "--publicKey", DemoKeyFile("demo-public-key.pem")});
        if (c.saft == u"-") {
            check.write(ReadFileBytes(audit));
            check.closeWriteChannel();
        }
        const bool ended = check.waitForFinished(30000);
        if (!ended) {
            check.kill();
            writer.kill();
            check.waitForFinished();
        }
        writer.waitForFinished();
        EXPECT_TRUE(ended) << c.name.toStdString();
        EXPECT_EQ(check.exitCode(), 0) << c.name.toStdString();
        const QString report = QString::fromUtf8(check.readAllStandardOutput());
        EXPECT_TRUE(report.startsWith(c.name + ": 5 documents, 0 errors, 0 warnings: valid\n"))
            << report.toStdString() << check.readAllStandardError().toStdString();
    }
}

TEST(SaftCheckInput, AKeyFileOver64KBIsRefusedAndTheFileStillChecked)
{
    QTemporaryDir dir;
    const QString audit = dir.filePath("audit.xml");
    WriteCp1252(audit, SmallAuditFile());
    // A PEM reader passes over text before the key: the key in it is not what refuses the file.
    const QString key = dir.filePath("key.pem");
    QFile file(key);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("comment\n").repeated(8 * 1024));
    file.write(ReadFileBytes(DemoKeyFile("demo-public-key.pem")));
    file.close();

    const tRun run = RunCheck({"--saft", audit, "--publicKey", key});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.report.startsWith(audit + ": 5 documents, 1 errors, 0 warnings: not valid\nerror: the public key \""
                                      + key + "\" is larger than 64 KB"))
        << run.report.toStdString();
}
