// The export from the command line, run as the real program, and the test mode's validator.
#include "AuditExportRun.h"
#include "Exception.h"
#include "FileSystemSupport.h"
#include "RegistryFixture.h"
#include "TestSupport.h"
#include "uSAFTPT_Controller.h"
#include "uSAFTPT_Validator.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// Stores three receipts of the same shape, numbered 1 to 3 and dated 10, 11 and 12 February 2024
// at nine. Each receipt has two sale lines, two tax lines and two payments, so every export of
// 2024 sees three documents.
void StoreSales(TRegistryFixture& aRegistry)
{
    // The second name holds "&", "<" and ">", which the writer must escape; the first test looks
    // for the escaped form in the file.
    const char* names[] = {"CONSUMIDOR FINAL", "Ana & Filhos <Lda>", "Rui Costa"};
    const char* taxCodes[] = {"999999990", "PT502757191", "999999990"};
    for (int i = 0; i < 3; ++i) {
        tReceiptDoc doc;
        doc.InvoiceNumber = QStringLiteral("FR 2024A/%1").arg(i + 1);
        doc.Total = "13.29";
        doc.CustomerName = names[i];
        doc.CustomerTaxCode = taxCodes[i];
        // The second line has no product code, so the export knows that product by the checksum of
        // its description. "Pão" carries a character above 127, which goes through the code page.
        doc.Lines = SaleLine("P1", "Pão", "2", "12.30", "2300") + SaleLine("", "Livro escolar", "1", "0.99", "M07");
        doc.Taxes = TaxLine("2300", "IVA 23", "23") + TaxLine("M07", "Isento artigo 9.º do CIVA", "0");
        doc.Payments = PaymentLine("cash", "10") + PaymentLine("debitcard", "3.29");
        TRegistryFixture::tStored stored;
        stored.Xml = doc.Xml();
        stored.ReceiptNumber = doc.InvoiceNumber;
        stored.Number = i + 1;
        stored.FiscalId = QStringLiteral("JJ37MMTR-%1").arg(i + 1);
        // 172 letters fill the hash field but verify as no signature; the saftcheck test counts
        // one hash error for each of the three receipts.
        stored.Hash = QString(172, u'A');
        // Day 10 + i puts receipt 2 alone on 11 February, the day the single-day batch run expects
        // one entry for.
        stored.DateTime = TDateTime::EncodeDateTime(2024, 2, 10 + i, 9, 0, 0, 0);
        aRegistry.AddReceipt(stored);
    }
}

// The year of the stores' first, as the window processes it before its test mode saves the file; the
// stores are kept while the controller refers to them.
std::unique_ptr<kBranchList> ProcessTheYear(kSAFTPTController& aController)
{
    // The branch list is returned to the test because the controller keeps referring to it after
    // Process.
    auto branches = aController.LoadBranches();
    aController.Process(branches->Items(0), TDateTime::EncodeDate(2024, 1, 1), TDateTime::EncodeDate(2024, 12, 31));
    return branches;
}

// Writes a shell script and marks it executable so the validator call can start it. A failed open
// returns early through ASSERT_TRUE and leaves no script.
void WriteScript(const QString& aFileName, const QByteArray& aText)
{
    QFile f(aFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aText);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}
}

TEST(AuditExportBatch, WritesAValidFileAndSaysWhere)
{
    TRegistryFixture registry;
    StoreSales(registry);
    // A batch run with a store and a year writes SAFT-PT_<store>_<first day>_<last day>.xml into
    // the registry's folder. The last line of its output is that file's native path.
    const tRun run = RunAuditExport({"/BATCH", "/STORE=001", "/YEAR=2024"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString fileName = registry.Path("SAFT-PT_001_20240101_20241231.xml");
    EXPECT_TRUE(run.out.trimmed().endsWith(QDir::toNativeSeparators(fileName))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Processing Sales Invoices"));
    const QByteArray bytes = ReadFileBytes(fileName);
    EXPECT_TRUE(bytes.contains("<CompanyName>Ana &amp; Filhos &lt;Lda&gt;</CompanyName>"));
    // The expected ID is the third receipt's number "FR 2024A/3" with its space and slash gone.
    EXPECT_TRUE(bytes.contains("<CustomerID>FR2024A3</CustomerID>"));
    ExpectValidAuditFile(fileName);

    // "/batch" in lower case is accepted. Months 2 to 2 of 2024, a leap year, run to 29 February,
    // and /OUT chooses the file.
    const tRun months = RunAuditExport(
        {"/batch", "/STORE=001", "/YEAR=2024", "/FROMMONTH=2", "/TOMONTH=2", "/OUT=" + registry.Path("feb.xml")});
    EXPECT_EQ(months.exitCode, 0) << months.err.toStdString();
    EXPECT_TRUE(ReadFileBytes(registry.Path("feb.xml")).contains("<EndDate>2024-02-29</EndDate>"));
    // The framework's switches and the back office's start-up ones are known to a batch run.
    const tRun range = RunAuditExport(
        {"/BATCH", "/STORE=001", "/FROM=2024-02-11", "/TO=2024-02-11", "/DEBUG", "/U=anna", "/ENV:Shop1", "/loc"});
    EXPECT_EQ(range.exitCode, 0);
    // Only receipt 2 falls on 11 February, so the file counts one entry.
    EXPECT_TRUE(ReadFileBytes(registry.Path("SAFT-PT_001_20240211_20240211.xml"))
                    .contains("<NumberOfEntries>1</NumberOfEntries>"));
}

TEST(AuditExportBatch, BadInputGivesAClearMessageAndNoFile)
{
    TRegistryFixture registry;
    StoreSales(registry);
    struct Case
    {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Exit code 2 marks arguments refused before any work. Code 1 marks a run that failed later,
    // such as an unknown store or a folder it cannot write. Each message is matched as a part of
    // the error output.
    const Case cases[] = {
        {{"/BATCH", "/YEAR=2024"}, 2, "You must select a store"},
        {{"/BATCH", "/STORE=001"}, 2, "Give the period either with /YEAR or with /FROM and /TO"},
        {{"/BATCH", "/STORE=001", "/YEAR=2024", "/FROM=2024-01-01"}, 2, "Give the period either"},
        {{"/BATCH", "/STORE=001", "/YEAR=20x4"}, 2, "Please enter a valid year"},
        {{"/BATCH", "/STORE=001", "/YEAR=2024", "/FROMMONTH=5", "/TOMONTH=3"},
         2,
         "\"From Date\" cannot be greater than \"To Date\""},
        {{"/BATCH", "/STORE=001", "/YEAR=2024", "/FROMMONTH=0", "/TOMONTH=3"},
         2,
         "Please enter a valid starting month"},
        {{"/BATCH", "/STORE=001", "/FROM=2024-02-30", "/TO=2024-03-01"}, 2, "/FROM needs a date written yyyy-mm-dd"},
        {{"/BATCH", "/STORE=999", "/YEAR=2024"}, 1, "Store \"999\" not found; the registry has: 001"},
        {{"/BATCH", "/STORE=001", "/YEAR=2024", "/OUT=" + registry.Path("no/such/dir/x.xml")},
         1,
         "Unable to write the file"},
    };
    for (const Case& c : cases) {
        const tRun run = RunAuditExport(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    // None of the refused or failed runs leaves an .xml file behind.
    EXPECT_TRUE(QDir(registry.Path("")).entryList({"*.xml"}).isEmpty());

    // One receipt with an unmanaged status fails the whole export, and no partial file is written.
    registry.Execute("update Receipts set Status = 'C' where Number = 2");
    const tRun unmanaged = RunAuditExport({"/BATCH", "/STORE=001", "/YEAR=2024"});
    EXPECT_EQ(unmanaged.exitCode, 1);
    EXPECT_TRUE(unmanaged.err.contains("Status [C] not yet managed"));
    EXPECT_TRUE(QDir(registry.Path("")).entryList({"*.xml"}).isEmpty());

    // Without its database the controller cannot start. The run must not create an empty database
    // in its place.
    QFile::remove(registry.Path("registry.db"));
    const tRun unreachable = RunAuditExport({"/BATCH", "/STORE=001", "/YEAR=2024"});
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_TRUE(unreachable.err.contains("Unable to Init Controller")) << unreachable.err.toStdString();
    EXPECT_FALSE(QFile::exists(registry.Path("registry.db")));   // never created empty

    // "/?" prints the usage and counts as success.
    const tRun help = RunAuditExport({"/?"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: auditexport /BATCH /STORE=<code>"));
}

TEST(AuditExportTestMode, TheValidatorsReportIsReadAndItsSilenceIsBounded)
{
    TRegistryFixture registry;
    StoreSales(registry);
    kSAFTPTController controller;
    const auto branches = ProcessTheYear(controller);
    // The validator's files live two folders up from where the program runs.
    QDir().mkpath(registry.Path("bin/run"));
    QDir::setCurrent(registry.Path("bin/run"));

    WriteScript(
        registry.Path("validator.sh"),
        "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  case \"$1\" in --output) out=\"$2\";; --saft) saft=\"$2\";; esac\n"
        "  shift\ndone\ngrep -q '<AuditFile' \"$saft\" && echo \"Validation OK\" > \"$out\"\n");
    // The program, then the seconds to wait for its report.
    tkValidatorSettings settings{registry.Path("validator.sh"), 20};
    EXPECT_EQ(ValidateWithValidator(controller, settings).trimmed(), "Validation OK");
    EXPECT_TRUE(QFile::exists(registry.Path("Output/SAFT-PT_Test.xml")));

    // This script exits without a report. After one second the call raises "wrote no report".
    WriteScript(registry.Path("silent.sh"), "#!/bin/sh\nexit 0\n");
    settings = {registry.Path("silent.sh"), 1};
    try {
        ValidateWithValidator(controller, settings);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("wrote no report")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("within 1 seconds"));
    }
    // A program that does not exist cannot be started at all, and the message names the path it
    // was given.
    settings = {registry.Path("missing-validator"), 1};
    try {
        ValidateWithValidator(controller, settings);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to start the validator \"" + registry.Path("missing-validator") + "\"");
    }
}

// On a full disk the test file is not written: the safe-save file put an empty one in its place and the
// validator was started on it, with no word of the disk.
TEST(AuditExportTestMode, AFullDiskIsAnErrorAndTheEarlierTestFileStays)
{
    TRegistryFixture registry;
    StoreSales(registry);
    kSAFTPTController controller;
    const auto branches = ProcessTheYear(controller);
    controller.OutputStart(1000);   // the window shows the document before it runs the validator
    QDir().mkpath(registry.Path("bin/run"));
    QDir().mkpath(registry.Path("Output"));
    QDir::setCurrent(registry.Path("bin/run"));
    WriteScript(registry.Path("validator.sh"), "#!/bin/sh\necho \"Validation OK\" > ../../Output/SAFT-PT_Check.txt\n");
    QFile earlier(registry.Path("Output/SAFT-PT_Test.xml"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
    earlier.close();

    // With a file size limit of zero, writing the test file fails with the system's "File too
    // large". The message names the file as the relative path the validator is given.
    const TFileSizeLimit full(0);
    EXPECT_EQ(ErrorOf([&] {
                  ValidateWithValidator(controller, {registry.Path("validator.sh"), 1});
              }),
              "Unable to write the file \"" + QDir::toNativeSeparators("../../Output/SAFT-PT_Test.xml")
                  + "\": File too large");
    // The earlier test file keeps its seven bytes, because the new one never replaced it.
    EXPECT_EQ(ReadFileBytes(registry.Path("Output/SAFT-PT_Test.xml")), "earlier");
    // Hidden entries are listed too, so a spool left in Output would show; only the earlier file
    // may be there.
    EXPECT_EQ(QDir(registry.Path("Output")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"SAFT-PT_Test.xml"});
}

TEST(AuditExportTestMode, SaftCheckChecksTheTestFileAndItsReportIsShown)
{
    TRegistryFixture registry;
    StoreSales(registry);
    kSAFTPTController controller;
    const auto branches = ProcessTheYear(controller);
    QDir().mkpath(registry.Path("bin/run"));
    QDir().mkpath(registry.Path("Output"));
    QDir::setCurrent(registry.Path("bin/run"));
    // The demo public key is placed in Output under the name the checker looks for, beside the
    // test file.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("SAFT_SOURCE_DIR") + "/tools/demo-key/demo-public-key.pem",
                            registry.Path("Output/_PTPublicKey.pem")));

    const QString report = ValidateWithValidator(controller, {SAFTCHECK_EXE, 60});
    // The stored hashes of the fixture are no signatures: everything else holds.
    EXPECT_TRUE(report.startsWith(QDir::toNativeSeparators("../../Output/SAFT-PT_Test.xml")
                                  + ": 3 documents, 3 errors, 0 warnings: not valid"))
        << report.toStdString();
    // Each of the three receipts fails only its hash check.
    EXPECT_EQ(report.count("the Hash does not verify with the public key"), 3) << report.toStdString();
}

TEST(AuditExportTestMode, TheValidatorComesFromTheSettingsFile)
{
    TRegistryFixture registry;
    // With no validator keys in the settings file, the program is "Validador" and the timeout 120
    // seconds.
    EXPECT_EQ(ReadValidatorSettings().Program, "Validador");
    EXPECT_EQ(ReadValidatorSettings().TimeoutSeconds, 120);
    QFile ini(registry.Path("auditexport.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    // The keys are appended with CR LF line ends, "validator" in lower case, and both are read
    // back.
    ini.write("validator=/opt/check/validator\r\nValidatorTimeout=5\r\n");
    ini.close();
    EXPECT_EQ(ReadValidatorSettings().Program, "/opt/check/validator");
    EXPECT_EQ(ReadValidatorSettings().TimeoutSeconds, 5);

    // Without the key, saftcheck beside the program, else the outside validator of old.
    EXPECT_EQ(DefaultValidator(registry.Path("")), "Validador");
    // Once a file named saftcheck stands in the folder, the default validator is its path.
    WriteScript(registry.Path("saftcheck"), "#!/bin/sh\n");
    EXPECT_EQ(DefaultValidator(registry.Path("")), registry.Path("saftcheck"));
}
