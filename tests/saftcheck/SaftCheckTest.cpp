/*
 * Checks whole saftcheck runs, in this process, on the small audit file and on copies of it that
 * each carry one damage. The fixture writes each text in windows-1252 into its own temporary
 * directory and checks it against the demo public key. Each case then looks for the exit code, the
 * summary line and the findings it expects in the report. Other tests cover the line a finding
 * names, a key other than the signing one, files that cannot be read whole, a series that starts
 * past its first number, and the report that --output writes on every kind of exit.
 */
#include "SaftCheckRun.h"
#include "SmallAuditFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Each test gets a fresh temporary directory, fDir, so files written under the same name within
// one test replace each other.
class SaftCheck : public ::testing::Test
{
protected:
    // The name defaults to audit.xml, so every Check in a test overwrites the same file, and the
    // report's summary line starts with that path.
    QString Write(const QString& aText, const char* aName = "audit.xml")
    {
        const QString fileName = fDir.filePath(QLatin1String(aName));
        WriteCp1252(fileName, aText);
        return fileName;
    }
    // The default key is the public half of the demo private key that SmallAuditFile signs with,
    // so the undamaged file verifies.
    tRun Check(const QString& aText, const QString& aKey = DemoKeyFile("demo-public-key.pem"))
    {
        return RunCheck({"--saft", Write(aText), "--publicKey", aKey});
    }
    QTemporaryDir fDir;
};

// The text must hold aBefore exactly once. A pattern that matches nowhere would leave the file
// valid, and one that matches twice would damage more than one place, so either case fails here
// first.
QString Replaced(QString aText, const QString& aBefore, const QString& aAfter)
{
    EXPECT_EQ(aText.count(aBefore), 1) << aBefore.toStdString();
    return aText.replace(aBefore, aAfter);
}
}

TEST_F(SaftCheck, TheSmallFileIsValidSignaturesIncluded)
{
    // Expects five documents, no errors and exit code 0.
    const tRun run = Check(SmallAuditFile());
    EXPECT_EQ(run.exitCode, 0) << run.report.toStdString();
    EXPECT_TRUE(run.report.startsWith(fDir.filePath("audit.xml") + ": 5 documents, 0 errors, 0 warnings: valid\n"))
        << run.report.toStdString();
}

TEST_F(SaftCheck, EveryDamageIsFound)
{
    const QString valid = SmallAuditFile();
    const QString first = InvoiceOf(valid, "FR 2024A/1");
    const QString second = InvoiceOf(valid, "FR 2024A/2");
    // The two numbers are swapped through a placeholder, /X. Replacing /1 with /2 and then /2 with
    // /1 directly would leave both invoices numbered /1.
    QString swapped = valid;
    swapped.replace("<InvoiceNo>FR 2024A/1<", "<InvoiceNo>FR 2024A/X<")
        .replace("<InvoiceNo>FR 2024A/2<", "<InvoiceNo>FR 2024A/1<")
        .replace("<InvoiceNo>FR 2024A/X<", "<InvoiceNo>FR 2024A/2<");
    struct Case
    {
        const char* damage;
        QString text;
        QStringList findings;
    };
    // Worked totals: TotalCredit 36.00 is 15 + 20 + 1, the NetTotals of FR /1, /2 and /4, with the
    // cancelled FR /3 left out. Raising a line from 20 to 21 makes the sum 37.00 and the line's
    // tax 21 × 0.23 = 4.83. Removing FR /2 breaks the Hash of FR /3, which is chained to it, and
    // leaves four documents.
    const std::vector<Case> cases{
        {"a line amount changed",
         Replaced(valid, "<CreditAmount>20.0000</CreditAmount>", "<CreditAmount>21.0000</CreditAmount>"),
         {"FR 2024A/2: NetTotal 20.00 is not the sum of the lines' amounts, 21.00",
          "FR 2024A/2: TaxPayable 4.60 is not the sum of the lines' taxes, 4.83",
          "SalesInvoices TotalCredit 36.00 is not the sum over the documents that count (neither cancelled nor "
          "invoiced), 37.00"}},
        {"a GrossTotal changed",
         Replaced(valid, "<GrossTotal>1.23</GrossTotal>", "<GrossTotal>1.33</GrossTotal>"),
         {"FR 2024A/4: GrossTotal 1.33 is not NetTotal plus TaxPayable, 1.23",
          "FR 2024A/4: the Hash does not verify with the public key"}},
        {"a document removed",
         Replaced(valid, second, ""),
         {"FR 2024A/3: gap in the series: FR 2024A/2 is missing",
          "FR 2024A/3: the Hash does not verify with the public key",
          "SalesInvoices NumberOfEntries 5 is not the number of documents, 4", "SalesInvoices TotalCredit 36.00"}},
        {"two documents swapped",
         swapped,
         {"FR 2024A/2: InvoiceDate 2024-03-01 is earlier than the InvoiceDate 2024-03-02 of FR 2024A/1",
          "FR 2024A/1: ATCUD \"AAJFJ4KQ-2\" is not the series' validation code followed by \"-1\"",
          "FR 2024A/1: the Hash does not verify"}},
        {"an exemption reason dropped",
         Replaced(valid, first,
                  QString(first).remove("<TaxExemptionReason>Isento artigo 9.º do CIVA</TaxExemptionReason>")),
         {"FR 2024A/1: line 2: Tax/TaxPercentage is 0 but the line gives no TaxExemptionReason",
          "FR 2024A/1: line 2: TaxExemptionReason and TaxExemptionCode go together, but only the code is given"}},
        {"an unknown CustomerID",
         Replaced(valid,
                  "<CustomerID>C2</CustomerID>\r\n<Line><LineNumber>1</LineNumber><ProductCode>P1</ProductCode>"
                  "<ProductDescription>Artigo P1</ProductDescription><Quantity>1.00</Quantity><UnitOfMeasure>"
                  "UN</UnitOfMeasure><UnitPrice>20",
                  "<CustomerID>C9</CustomerID>\r\n<Line><LineNumber>1</LineNumber><ProductCode>P1</ProductCode>"
                  "<ProductDescription>Artigo P1</ProductDescription><Quantity>1.00</Quantity><UnitOfMeasure>"
                  "UN</UnitOfMeasure><UnitPrice>20"),
         {"FR 2024A/2: CustomerID C9 is not among the customers of MasterFiles"}},
        {"a document listed twice",
         Replaced(valid, second, second + second),
         {"FR 2024A/2: the number appears more than once in the series",
          "SalesInvoices NumberOfEntries 5 is not the number of documents, 6"}},
        {"a wrong ATCUD",
         Replaced(valid, "<ATCUD>AAJFJ4KQ-4</ATCUD>", "<ATCUD>AAJFJ4KQ-5</ATCUD>"),
         {"FR 2024A/4: ATCUD \"AAJFJ4KQ-5\" is not the series' validation code followed by \"-4\""}},
        {"a schema error",
         Replaced(valid, "<InvoiceType>NC</InvoiceType>", "<InvoiceType>XX</InvoiceType>"),
         {"schema: Element 'InvoiceType': [facet 'enumeration'] The value 'XX' is not an element of the set"}},
        {"a duplicate product",
         Replaced(valid, "<TaxTable>",
                  "<Product><ProductType>S</ProductType><ProductCode>P2"
                  "</ProductCode><ProductDescription>X</ProductDescription>"
                  "<ProductNumberCode>P2</ProductNumberCode></Product>"
                  "<TaxTable>"),
         {"ProductCode P2 appears more than once in MasterFiles"}},
        {"an unknown tax",
         Replaced(valid, "<TaxPercentage>23.00</TaxPercentage></TaxTableEntry>",
                  "<TaxPercentage>13.00</TaxPercentage></TaxTableEntry>"),
         {"FR 2024A/1: line 1: the tax IVA PT NOR 23.00% has no entry in the TaxTable of MasterFiles"}},
    };
    for (const Case& c : cases) {
        const tRun run = Check(c.text);
        EXPECT_EQ(run.exitCode, 1) << c.damage;
        // Damage leaves four to six documents: one removed gives 4, one listed twice gives 6.
        EXPECT_TRUE(run.report.contains(QRegularExpression(": [456] documents, "))) << c.damage;
        EXPECT_TRUE(run.report.contains("errors, 0 warnings: not valid\n")) << c.damage << "\n"
                                                                            << run.report.toStdString();
        // Each expected finding only has to appear somewhere in the report, so the damage may
        // produce further findings without failing the test.
        for (const QString& finding : c.findings)
            EXPECT_TRUE(run.report.contains(finding)) << c.damage << ": " << finding.toStdString() << "\n"
                                                      << run.report.toStdString();
    }
}

TEST_F(SaftCheck, FindingsNameTheirLine)
{
    const QString damaged =
        Replaced(SmallAuditFile(), "<InvoiceType>NC</InvoiceType>", "<InvoiceType>XX</InvoiceType>");
    // The line of the damage is one more than the count of line feeds before it. Lines end in
    // \r\n, so counting \n alone counts each line once.
    const qsizetype line = damaged.left(damaged.indexOf("<InvoiceType>XX")).count(u'\n') + 1;
    const tRun run = Check(damaged);
    EXPECT_TRUE(run.report.contains(QStringLiteral("error, line %1: schema: ").arg(line))) << run.report.toStdString();
    const QString atcud = Replaced(SmallAuditFile(), "<ATCUD>AAJFJ4KQ-4</ATCUD>", "<ATCUD>AAJFJ4KQ-5</ATCUD>");
    // An ATCUD finding names the line of its document's InvoiceNo, not the line of the ATCUD
    // element itself.
    const qsizetype numberLine = atcud.left(atcud.indexOf("<InvoiceNo>FR 2024A/4")).count(u'\n') + 1;
    EXPECT_TRUE(Check(atcud).report.contains(QStringLiteral("error, line %1, FR 2024A/4: ATCUD").arg(numberLine)));
}

TEST_F(SaftCheck, AnotherKeyBreaksEverySignature)
{
    QProcess openssl;
    // A freshly generated RSA key is not the one the small file was signed with.
    openssl.start("sh", {"-c", "openssl genrsa 1024 2>/dev/null | openssl rsa -pubout 2>/dev/null"});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    QFile key(fDir.filePath("other.pem"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write(openssl.readAllStandardOutput());
    key.close();
    const tRun run = Check(SmallAuditFile(), key.fileName());
    EXPECT_EQ(run.exitCode, 1);
    // Every one of the five Hashes fails against the other key, giving five errors and exit code
    // 1.
    EXPECT_TRUE(run.report.contains(": 5 documents, 5 errors, 0 warnings: not valid")) << run.report.toStdString();
}

TEST_F(SaftCheck, AFileThatCannotBeReadWholeIsNotValid)
{
    const QString valid = SmallAuditFile();
    // Cutting the file in half leaves open elements, so the XML cannot be read to its end.
    const tRun truncated = Check(valid.left(valid.size() / 2));
    EXPECT_EQ(truncated.exitCode, 1);
    EXPECT_TRUE(truncated.report.contains("not well-formed XML: ")) << truncated.report.toStdString();

    // The text stays windows-1252 throughout, apart from the declaration. The declared UTF-8 alone
    // is what the check reports.
    const QString utf8 = QString(valid).replace("encoding=\"windows-1252\"", "encoding=\"UTF-8\"");
    QFile file(fDir.filePath("utf8.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(utf8.toUtf8());
    file.close();
    const tRun other = RunCheck({"--saft", file.fileName()});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_TRUE(other.report.contains("error, line 1: the file declares the encoding \"UTF-8\"; an audit file is in "
                                      "windows-1252"))
        << other.report.toStdString();

    QFile utf16(fDir.filePath("utf16.xml"));
    ASSERT_TRUE(utf16.open(QIODevice::WriteOnly));
    // The bytes FF FE start the file as a little-endian UTF-16 byte order mark, ahead of the text
    // written as raw UTF-16 code units.
    utf16.write("\xFF\xFE");
    utf16.write(reinterpret_cast<const char*>(QString(valid).replace("windows-1252", "UTF-16").utf16()),
                valid.size() * 2 - 8);
    utf16.close();
    const tRun wide = RunCheck({"--saft", utf16.fileName()});
    EXPECT_EQ(wide.exitCode, 1);
    EXPECT_TRUE(wide.report.contains("the file is in UTF-16")) << wide.report.toStdString();
}

TEST_F(SaftCheck, ASeriesStartingPastOneIsCheckedFromItsFirstDocument)
{
    QString month = SmallAuditFile();
    // With FR /1 removed, the header is brought into line: four entries, and TotalCredit 36.00 −
    // 15.00 = 21.00. The only remaining finding is the warning that the link to FR /1 cannot be
    // checked.
    month.remove(InvoiceOf(month, "FR 2024A/1"));
    month.replace("<NumberOfEntries>5</NumberOfEntries>", "<NumberOfEntries>4</NumberOfEntries>")
        .replace("<TotalCredit>36.00</TotalCredit>", "<TotalCredit>21.00</TotalCredit>");
    const tRun run = Check(month);
    EXPECT_EQ(run.exitCode, 0) << run.report.toStdString();
    // A warning leaves the file valid and the exit code 0.
    EXPECT_TRUE(run.report.contains(": 4 documents, 0 errors, 1 warnings: valid\nwarning, line "))
        << run.report.toStdString();
    EXPECT_TRUE(run.report.contains(", FR 2024A/2: first document of its series in the file: its link to FR 2024A/1 "
                                    "cannot be checked"));
}

TEST_F(SaftCheck, TheReportIsWrittenOnEveryExit)
{
    // With --output, the report goes to this file and nothing goes to the captured standard
    // output, which each case checks stays empty.
    const QString report = fDir.filePath("report.txt");
    const QString audit = Write(SmallAuditFile());
    const QString notPem = Write("no key", "key.pem");
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString finding;
    };
    // A missing or unreadable key still lets the file be checked: the key counts as one error and
    // the exit code is 2. A missing audit file, a missing --saft and an unknown option also give
    // exit code 2.
    const std::vector<Case> cases{
        {{"--saft", audit, "--output", report}, 0, audit + ": 5 documents, 0 errors, 0 warnings: valid\n"},
        {{"--saft", fDir.filePath("missing.xml"), "--output", report},
         2,
         "the audit file \"" + fDir.filePath("missing.xml") + "\" cannot be opened"},
        {{"--saft", audit, "--publicKey", fDir.filePath("missing.pem"), "--output", report},
         2,
         ": 5 documents, 1 errors, 0 warnings: not valid\nerror: the public key \"" + fDir.filePath("missing.pem")
             + "\" cannot be opened"},
        {{"--saft", audit, "--publicKey", notPem, "--output", report}, 2, "is not an RSA public key in PEM form"},
        {{"--output", report}, 2, "No audit file given: use --saft <file>"},
        {{"--saft", audit, "--frobnicate", "--output", report}, 2, "Unknown option \"--frobnicate\""},
    };
    for (const Case& c : cases) {
        // The report is removed before each case, so text left by an earlier case cannot satisfy a
        // later one.
        QFile::remove(report);
        const tRun run = RunCheck(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        const QString written = QString::fromUtf8(ReadFileBytes(report));
        EXPECT_TRUE(written.contains(c.finding)) << written.toStdString();
        EXPECT_TRUE(run.report.isEmpty());
    }
    // --help writes its usage to standard output and exits with 0.
    const tRun help = RunCheck({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.report.startsWith("Usage: saftcheck --saft <file> [--publicKey <pem>] [--output <report>]"));
}
