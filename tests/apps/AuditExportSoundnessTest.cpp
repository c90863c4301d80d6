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
// Written as audit.xml before every run, so a failing run can be shown to have left the earlier
// output byte for byte.
const QByteArray kEarlierOutput = "the audit file of an earlier run\r\n";

// One invoice-receipt: bread at 23 % and an exempt book, paid in cash.
tReceiptDoc Sale()
{
    // The line amounts include tax: 12.30 for two loaves plus 0.99 for the book make the 13.29
    // total and payment. The other cases below reuse these figures.
    tReceiptDoc doc;
    doc.Total = "13.29";
    doc.Lines = SaleLine("P1", "Pão", "2", "12.30", "2300") + SaleLine("", "Livro", "1", "0.99", "M07");
    doc.Taxes = TaxLine("2300", "IVA 23", "23") + TaxLine("M07", "Isento artigo 9.º do CIVA", "0");
    doc.Payments = PaymentLine("cash", "13.29");
    return doc;
}

QString ReturnLine(const QString& aCode, const QString& aDescription, const QString& aQuantity, const QString& aAmount)
{
    // The line is built as a sale and then relabelled from productsale to productreturn. Its
    // amount is gross, like a sale line's: 4.92 for two at 23 % gives 4.00 net and a unit price of
    // 2.00.
    return SaleLine(aCode, aDescription, aQuantity, aAmount, "2300").replace("productsale", "productreturn");
}

QString CardLine(const char* aElement, const QString& aPrice)
{
    return QStringLiteral("<%1><Code>C1</Code><Description>Cartao</Description><Department/><TaxCode>M07</TaxCode>"
                          "<Price>%2</Price><FreeOfCharge>False</FreeOfCharge></%1>")
        .arg(QLatin1String(aElement), aPrice);
}

// Goods of 18.00 at 23 %, with further lines that are no goods.
tReceiptDoc GoodsWith(const QString& aMoreLines, const QString& aTotal, const QString& aPayments)
{
    // Starts from Sale() so the tax lines (2300 and M07) stay, while the goods, total and payments
    // are replaced.
    tReceiptDoc doc = Sale();
    doc.Total = aTotal;
    doc.Lines = SaleLine("P3", "Vinho", "1", "18", "2300") + aMoreLines;
    doc.Payments = aPayments;
    return doc;
}

void Store(TRegistryFixture& aRegistry, const tReceiptDoc& aDoc, int aNumber = 1,
           const std::function<void(TRegistryFixture::tStored&)>& aAdjust = {})
{
    TRegistryFixture::tStored stored;
    stored.Xml = aDoc.Xml();
    stored.ReceiptNumber = aDoc.InvoiceNumber;
    stored.Number = aNumber;
    // The seconds follow aNumber, so receipts stored under different numbers get different times.
    stored.DateTime = TDateTime::EncodeDateTime(2024, 3, 15, 10, 0, aNumber, 0);
    // Runs after the defaults are set, so a case can override Xml, Status or DocumentType before
    // the row is added.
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
    // Hidden and system entries are listed too, so a failed run that leaves a spool, a temporary
    // file or a dangling link changes the listing.
    return QDir(aRegistry.Path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct tCase
{
    const char* name;
    std::function<void(TRegistryFixture&)> fill;
    QString out;   // the /OUT target, in the registry's folder
    int exitCode;
    QString message;   // a part of standard error when the export fails
    // Only called when exitCode is 0, with the bytes of the written file.
    std::function<void(TRegistryFixture&, const QByteArray& aFile)> check = {};   // of a written file
};
}

TEST(AuditExportSoundness, EveryRunWritesASoundFileOrNothing)
{
    // Each case either expects exit code 0 with a file that passes the schema, the invoice sums
    // and its own check, or exit code 1 with the given text on standard error.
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
             // Control characters must be dropped, not written as character references; the
             // expected bytes use windows-1252, where Pão is P\xE3o.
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
             // audit.xml does not exist yet here; it is written after fill, so the link points at
             // the file holding kEarlierOutput.
             Store(r, Sale());
             MakeLink(r.Path("audit.xml"), r.Path("link.xml"));
         },
         "link.xml", 0, "",
         [](TRegistryFixture& r, const QByteArray&) {
             // The export must write through the link: the link stays a link and its target now
             // holds the new XML.
             EXPECT_TRUE(QFileInfo(r.Path("link.xml")).isSymLink());
             EXPECT_TRUE(ReadFileBytes(r.Path("audit.xml")).startsWith("<?xml"));
         }},
        {"amounts past the range of money",
         [](TRegistryFixture& r) {
             tReceiptDoc doc;
             doc.Total = "1";
             // Two lines of 600000000000000 each. The run must fail with the receipt named and
             // "Amount out of range" instead of writing anything.
             doc.Lines = SaleLine("G", "Ouro", "1", "600000000000000", "M07").repeated(2);
             doc.Taxes = TaxLine("M07", "Isento", "0");
             Store(r, doc);
         },
         "audit.xml", 1,
         "auditexport: The stored receipt FR 2024A/1 cannot be exported\nauditexport: Amount out of range\n"},
        {"a stored document declared ISO-8859-1",
         [](TRegistryFixture& r) {
             // Only the declaration changes. The expected output still holds the same Pão, so the
             // stored text must be read the same way either way.
             Store(r, Sale(), 1, [](auto& s) { s.Xml.replace("encoding=\"utf-8\"", "encoding=\"ISO-8859-1\""); });
         },
         "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             EXPECT_TRUE(aFile.contains("<ProductDescription>P\xE3o</ProductDescription>"));
         }},
        {"a product returned inside an invoice-receipt",
         [](TRegistryFixture& r) {
             tReceiptDoc doc = Sale();
             doc.Total = "8.37";
             doc.Lines += ReturnLine("P2", "Leite", "2", "4.92");
             doc.Payments = PaymentLine("cash", "8.37");
             Store(r, doc);
         },
         "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             // The return is taken back at its net value: 4.92 / 1.23 = 4.00 on the debit side, at
             // 2.00 each. The gross total drops to 13.29 - 4.92 = 8.37.
             EXPECT_TRUE(aFile.contains("<DebitAmount>4.0000</DebitAmount>"));
             EXPECT_TRUE(aFile.contains("<UnitPrice>2.0000</UnitPrice>"));
             EXPECT_FALSE(aFile.contains("<SettlementAmount>"));
             EXPECT_TRUE(aFile.contains("<GrossTotal>8.37</GrossTotal>"));
         }},
        {"a credit note that also takes goods back",
         [](TRegistryFixture& r) {
             tReceiptDoc doc = Sale();
             doc.InvoiceNumber = "NC 2024A/1";
             doc.Total = "8.37";
             doc.Lines += ReturnLine("P2", "Leite", "2", "4.92");
             Store(r, doc, 1, [](auto& s) { s.DocumentType = "NC"; });
         },
         "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             // In a credit note the sides swap: the bread's 12.30 becomes a 10.00 debit, and the
             // returned milk becomes a 4.00 credit.
             EXPECT_TRUE(aFile.contains("<DebitAmount>10.0000</DebitAmount>"));
             EXPECT_TRUE(aFile.contains("<CreditAmount>4.0000</CreditAmount>"));
             EXPECT_TRUE(aFile.contains("<UnitPrice>2.0000</UnitPrice>"));
         }},
        {"a gift card sold with goods",
         [](TRegistryFixture& r) {
             Store(r, GoodsWith(CardLine("giftcardsale", "10"), "28", PaymentLine("cash", "28")));
         },
         "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             // The 10 of the gift card stays out of the invoice. Only the 18.00 of goods appears,
             // both as gross total and as payment, although the receipt's total and cash are 28.
             EXPECT_TRUE(aFile.contains("<GrossTotal>18.00</GrossTotal>"));
             EXPECT_TRUE(aFile.contains("<PaymentAmount>18.00</PaymentAmount>"));
         }},
        {"a voucher and a gift card redeemed",
         [](TRegistryFixture& r) {
             const QString cards = CardLine("giftcardredeem", "3")
                                   + CardLine("voucherredeem", "5").remove("<FreeOfCharge>False</FreeOfCharge>");
             Store(r, GoodsWith(cards, "10", PaymentLine("cash", "10")));
         },
         "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             // The redeemed cards pay for part of the goods. The 18.00 splits into 3 and 5 under
             // DE and the 10 in cash under NU, in that element order.
             EXPECT_TRUE(aFile.contains("<GrossTotal>18.00</GrossTotal>"));
             EXPECT_TRUE(aFile.contains("<PaymentMechanism>DE</PaymentMechanism>\r\n            <PaymentAmount>3.00"));
             EXPECT_TRUE(aFile.contains("<PaymentMechanism>DE</PaymentMechanism>\r\n            <PaymentAmount>5.00"));
             EXPECT_TRUE(aFile.contains("<PaymentMechanism>NU</PaymentMechanism>\r\n            <PaymentAmount>10.00"));
         }},
        {"no tax number and no name",
         [](TRegistryFixture& r) {
             tReceiptDoc doc = Sale();
             doc.CustomerTaxCode = doc.CustomerName = "";
             Store(r, doc);
         },
         "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             // Without a name or tax number the invoice uses 999999990 directly, and only one
             // Customer element is written.
             EXPECT_TRUE(aFile.contains("<CustomerID>999999990</CustomerID>\r\n        <Line>"));
             EXPECT_EQ(aFile.count("<Customer>"), 1);
         }},
        {"no tax number but a name",
         [](TRegistryFixture& r) {
             tReceiptDoc doc = Sale();
             doc.CustomerTaxCode = "";
             doc.CustomerName = "Rui Costa";
             Store(r, doc);
         },
         "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             // With a name but no tax number, the customer's key comes from the invoice number
             // without spaces or the slash. The tax ID falls back to 999999990.
             EXPECT_TRUE(
                 aFile.contains("<CustomerID>FR2024A1</CustomerID>\r\n      <AccountID>Desconhecido</AccountID>\r\n"
                                "      <CustomerTaxID>999999990</CustomerTaxID>"));
         }},
        {"texts longer than the file allows",
         [](TRegistryFixture& r) {
             tReceiptDoc doc = Sale();
             doc.CustomerName = QString(120, u'N');
             doc.Lines =
                 SaleLine("P1", QString(250, u'D'), "2", "12.30", "2300") + SaleLine("", "Livro", "1", "0.99", "M07");
             Store(r, doc);
         },
         "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             // Over-long texts are cut, not rejected: 120 characters of name become 100, and 250
             // of description become 200.
             EXPECT_TRUE(aFile.contains("<CompanyName>" + QByteArray(100, 'N') + "</CompanyName>"));
             EXPECT_TRUE(aFile.contains("<ProductDescription>" + QByteArray(200, 'D') + "</ProductDescription>"));
         }},
        {"a tax number longer than a customer's key",
         [](TRegistryFixture& r) {
             tReceiptDoc doc = Sale();
             // The message quotes the 31 digits without "PT", so the prefix is dropped before the
             // 30-character limit is checked.
             doc.CustomerTaxCode = "PT" + QString(31, u'1');
             doc.CustomerName = "Ana";
             Store(r, doc);
         },
         "audit.xml", 1,
         "auditexport: Document FR 2024A/1: CustomerID \"" + QString(31, u'1')
             + "\" is longer than the 30 characters the audit file allows\n"},
        {"a negative tax rate",
         [](TRegistryFixture& r) {
             tReceiptDoc doc = Sale();
             doc.Taxes = TaxLine("2300", "IVA 23", "-23") + TaxLine("M07", "Isento", "0");
             Store(r, doc);
         },
         "audit.xml", 1, "auditexport: Document FR 2024A/1: tax code [2300] has the negative rate -23\n"},
        {"a stored document that is no XML",
         [](TRegistryFixture& r) { Store(r, Sale(), 1, [](auto& s) { s.Xml = "<Receipt>"; }); }, "audit.xml", 1,
         "auditexport: The stored receipt FR 2024A/1 cannot be exported\nauditexport: Receipt XML not valid"},
        {"a period without documents", [](TRegistryFixture&) {}, "audit.xml", 0, "",
         [](TRegistryFixture&, const QByteArray& aFile) {
             // A run with no documents still writes a valid file, with zero entries and no
             // TaxTable element.
             EXPECT_TRUE(aFile.contains("<NumberOfEntries>0</NumberOfEntries>"));
             EXPECT_FALSE(aFile.contains("<TaxTable"));
         }},
        {"a status the export does not know",
         [](TRegistryFixture& r) { Store(r, Sale(), 1, [](auto& s) { s.Status = "C"; }); }, "audit.xml", 1,
         "auditexport: The stored receipt FR 2024A/1 cannot be exported\nauditexport: Status [C] not yet managed\n"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh registry for each case, so one case's receipts or files cannot reach another.
        TRegistryFixture registry;
        c.fill(registry);
        QFile earlier(registry.Path("audit.xml"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(kEarlierOutput);
        earlier.close();
        // Closed first: its writes go into the file, and reading the file below cannot take away this
        // process's locks on it, which would let the export fold a live log into it as its last reader.
        registry.Connection().Close();
        // These snapshots are taken after the close so that a failing run can be shown to change
        // neither the database bytes nor the folder's entries.
        const QByteArray registryBytes = ReadFileBytes(registry.Path("registry.db"));
        const QStringList listing = Listing(registry);

        // /OUT is given relative, as each case names it; the written file is read back through
        // registry.Path.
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
            // The earlier audit.xml must hold kEarlierOutput even when the target was another
            // name, such as the registry or a link to it.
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
    // mkfifo makes a named pipe. cat opens it for reading before the export starts, so the
    // export's open for writing has a reader to meet.
    ASSERT_EQ(QProcess::execute("mkfifo", {fifo}), 0);
    QProcess reader;
    reader.start("cat", {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    const tRun run = RunAuditExport({"/BATCH", "/STORE=001", "/YEAR=2024", "/OUT=" + fifo});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QByteArray read = reader.readAllStandardOutput();
    // What arrives through the pipe must be the whole file, from the windows-1252 declaration down
    // to the closing element and its CRLF.
    EXPECT_TRUE(read.startsWith("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"));
    EXPECT_TRUE(read.endsWith("</AuditFile>\r\n"));
    // Still present and not a regular file: the export wrote into the pipe instead of putting a
    // new file in its place.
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
    // odbcinst -q -d -n asks whether a driver named SQLite3 is registered. If it is missing or the
    // query times out, the test is skipped instead of failing.
    query.start("odbcinst", {"-q", "-d", "-n", "SQLite3"});
    if (!query.waitForFinished(10000) || query.exitCode() != 0)
        GTEST_SKIP() << "no SQLite3 ODBC driver (scripts/install-deps.sh installs libsqliteodbc)";
    TRegistryFixture registry;
    tkSampleRegistryOptions options;
    options.FileName = registry.Path("sample.db");
    options.ReceiptCount = 80;
    options.Overwrite = true;
    // A sample registry of 80 receipts at sample.db in the fixture's folder, replacing any file
    // already there.
    MakeSampleRegistry(options);
    const QStringList arguments = {"/BATCH", "/STORE=001", "/YEAR=2024"};
    const tRun embedded = RunAuditExport(arguments + QStringList{"/OUT=embedded.xml"});
    ASSERT_EQ(embedded.exitCode, 0) << embedded.err.toStdString();

    QFile ini(registry.Path("auditexport.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Written only after the embedded run, so only the second run sees DataSource and DBName and
    // goes through ODBC.
    ini.write("DataSource=registry-server\r\nDBName=sample.db\r\n");
    ini.close();
    // The two runs differ only in the ini file, the driver variable and the output name. Any byte
    // that differs between the two files therefore comes from the engine path.
    const tRun odbc = RunAuditExport(arguments + QStringList{"/OUT=odbc.xml"}, {"SAFT_ODBC_DRIVER=SQLite3"});
    ASSERT_EQ(odbc.exitCode, 0) << odbc.err.toStdString();
    const QByteArray bytes = ReadFileBytes(registry.Path("odbc.xml"));
    EXPECT_TRUE(bytes.contains("<Invoice>"));
    EXPECT_TRUE(bytes == ReadFileBytes(registry.Path("embedded.xml")));
    ExpectValidAuditFile(registry.Path("odbc.xml"));
}
