// The export as a careless or hostile user meets it: either a file the official schema accepts and whose
// sums agree, or exit code 1 with a message, no file, and the registry and any earlier output untouched.
#include "AuditExportRun.h"
#include "RegistryFixture.h"
#include "TestSupport.h"
#include "uSampleRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace {
const QByteArray kEarlierOutput = "the audit file of an earlier run\r\n";

// One invoice-receipt: bread at 23 % and an exempt book, paid in cash.
tReceiptDoc Sale()
{
    tReceiptDoc doc;
    doc.Total = "13.29";
    doc.Lines = SaleLine("P1", "Pão", "2", "12.30", "2300") + SaleLine("", "Livro", "1", "0.99", "M07");
    doc.Taxes = TaxLine("2300", "IVA 23", "23") + TaxLine("M07", "Isento artigo 9.º do CIVA", "0");
    doc.Payments = PaymentLine("cash", "13.29");
    return doc;
}

void Store(TRegistryFixture& aRegistry, const tReceiptDoc& aDoc, int aNumber = 1,
           const std::function<void(TRegistryFixture::tStored&)>& aAdjust = {})
{
    TRegistryFixture::tStored stored;
    stored.Xml = aDoc.Xml();
    stored.ReceiptNumber = aDoc.InvoiceNumber;
    stored.Number = aNumber;
    stored.DateTime = TDateTime::EncodeDateTime(2024, 3, 15, 10, 0, aNumber, 0);
    if (aAdjust)
        aAdjust(stored);
    aRegistry.AddReceipt(stored);
}

void MakeLink(const QString& aTarget, const QString& aLink)
{
    ASSERT_TRUE(QFile::link(aTarget, aLink));
}

QStringList Listing(const TRegistryFixture& aRegistry)
{
    return QDir(aRegistry.Path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct tCase
{
    const char* name;
    std::function<void(TRegistryFixture&)> fill;
    QString out;   // the /OUT target, in the registry's folder
    int exitCode;
    QString message;   // a part of standard error when the export fails
    std::function<void(TRegistryFixture&, const QByteArray& aFile)> check = {};   // of a written file
};
}

TEST(AuditExportSoundness, EveryRunWritesASoundFileOrNothing)
{
    const tCase cases[] = {
        {"a sound sale", [](TRegistryFixture& r) { Store(r, Sale()); }, "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             EXPECT_TRUE(aFile.contains("<GrossTotal>13.29</GrossTotal>"));
         }},
        {"control characters in the receipt's texts",
         [](TRegistryFixture& r) {
             tReceiptDoc doc = Sale();
             doc.CustomerName = QStringLiteral("Ana\x01 Costa\x1F");
             doc.Lines = SaleLine("P1", "P\x02ão", "2", "12.30", "2300") + SaleLine("", "Livro", "1", "0.99", "M07");
             Store(r, doc);
         },
         "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             EXPECT_FALSE(aFile.contains("&#"));
             EXPECT_TRUE(aFile.contains("<CompanyName>Ana Costa</CompanyName>"));
             EXPECT_TRUE(aFile.contains("<ProductDescription>P\xE3o</ProductDescription>"));
         }},
        {"the registry itself as the target", [](TRegistryFixture& r) { Store(r, Sale()); }, "registry.db", 1,
         "The audit file cannot be written over the registry database "},
        {"a link to the registry as the target",
         [](TRegistryFixture& r) {
             Store(r, Sale());
             MakeLink(r.Path("registry.db"), r.Path("registry-link.db"));
         },
         "registry-link.db", 1, "The audit file cannot be written over the registry database "},
        {"a link to an earlier audit file",
         [](TRegistryFixture& r) {
             Store(r, Sale());
             MakeLink(r.Path("audit.xml"), r.Path("link.xml"));
         },
         "link.xml", 0, "",
         [](TRegistryFixture& r, const QByteArray&) {
             EXPECT_TRUE(QFileInfo(r.Path("link.xml")).isSymLink());
             EXPECT_TRUE(ReadFileBytes(r.Path("audit.xml")).startsWith("<?xml"));
         }},
        {"totals past the range of money",
         [](TRegistryFixture& r) {
             for (int i = 1; i <= 2; ++i) {
                 tReceiptDoc doc;
                 doc.InvoiceNumber = QStringLiteral("FR 2024A/%1").arg(i);
                 doc.Total = "900000000000000";
                 doc.Lines = SaleLine("G", "Ouro", "1", "900000000000000", "M07");
                 doc.Taxes = TaxLine("M07", "Isento", "0");
                 Store(r, doc, i);
             }
         },
         "audit.xml", 1, "Amount out of range"},
        {"a period without documents", [](TRegistryFixture&) {}, "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             EXPECT_TRUE(aFile.contains("<NumberOfEntries>0</NumberOfEntries>"));
             EXPECT_FALSE(aFile.contains("<TaxTable"));
         }},
        {"a status the export does not know",
         [](TRegistryFixture& r) { Store(r, Sale(), 1, [](auto& s) { s.Status = "C"; }); }, "audit.xml", 1,
         "Status [C] not yet managed"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRegistryFixture registry;
        c.fill(registry);
        QFile earlier(registry.Path("audit.xml"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(kEarlierOutput);
        earlier.close();
        const QByteArray registryBytes = ReadFileBytes(registry.Path("registry.db"));
        const QStringList listing = Listing(registry);

        const tRun run = RunAuditExport({"/BATCH", "/STORE=001", "/YEAR=2024", "/OUT=" + c.out});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        if (c.exitCode == 0) {
            const QString file = registry.Path(c.out);
            ExpectValidAuditFile(file);
            ExpectInvoicesAddUp(ReadFileBytes(file));
            if (c.check)
                c.check(registry, ReadFileBytes(file));
        } else {
            EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
            EXPECT_EQ(ReadFileBytes(registry.Path("audit.xml")), kEarlierOutput);
            EXPECT_TRUE(ReadFileBytes(registry.Path("registry.db")) == registryBytes);
            EXPECT_EQ(Listing(registry), listing);
        }
    }
}

TEST(AuditExportSoundness, ADeviceOrAPipeIsWrittenInPlaceNeverReplaced)
{
    TRegistryFixture registry;
    Store(registry, Sale());
    const QString fifo = registry.Path("audit.fifo");
    ASSERT_EQ(QProcess::execute("mkfifo", {fifo}), 0);
    QProcess reader;
    reader.start("cat", {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    const tRun run = RunAuditExport({"/BATCH", "/STORE=001", "/YEAR=2024", "/OUT=" + fifo});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QByteArray read = reader.readAllStandardOutput();
    EXPECT_TRUE(read.startsWith("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"));
    EXPECT_TRUE(read.endsWith("</AuditFile>\r\n"));
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());   // still the pipe

    // The standard output of the program is the pipe to this test.
    const tRun toStdout = RunAuditExport({"/BATCH", "/STORE=001", "/YEAR=2024", "/OUT=/dev/stdout"});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
    EXPECT_TRUE(toStdout.out.contains("<InvoiceNo>FR 2024A/1</InvoiceNo>"));
}

TEST(AuditExportSoundness, TheOdbcEngineGivesTheSameBytesAsTheEmbeddedOne)
{
    // Debian's SQLite3 ODBC driver stands in for SQL Server's: types, parameters, dates and nulls then
    // cross a real driver.
    QProcess query;
    query.start("odbcinst", {"-q", "-d", "-n", "SQLite3"});
    if (!query.waitForFinished(10000) || query.exitCode() != 0)
        GTEST_SKIP() << "no SQLite3 ODBC driver (scripts/install-deps.sh installs libsqliteodbc)";
    TRegistryFixture registry;
    tkSampleRegistryOptions options;
    options.FileName = registry.Path("sample.db");
    options.ReceiptCount = 80;
    options.Overwrite = true;
    MakeSampleRegistry(options);
    const QStringList arguments = {"/BATCH", "/STORE=001", "/YEAR=2024"};
    const tRun embedded = RunAuditExport(arguments + QStringList{"/OUT=embedded.xml"});
    ASSERT_EQ(embedded.exitCode, 0) << embedded.err.toStdString();

    QFile ini(registry.Path("auditexport.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("DataSource=registry-server\r\nDBName=sample.db\r\n");
    ini.close();
    const tRun odbc = RunAuditExport(arguments + QStringList{"/OUT=odbc.xml"}, {"SAFT_ODBC_DRIVER=SQLite3"});
    ASSERT_EQ(odbc.exitCode, 0) << odbc.err.toStdString();
    const QByteArray bytes = ReadFileBytes(registry.Path("odbc.xml"));
    EXPECT_TRUE(bytes.contains("<Invoice>"));
    EXPECT_TRUE(bytes == ReadFileBytes(registry.Path("embedded.xml")));
    ExpectValidAuditFile(registry.Path("odbc.xml"));
}
