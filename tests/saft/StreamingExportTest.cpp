// The export writes as it goes: its file holds the bytes the whole model's document printed, its spool and
// waiting file lie where they may, and nothing of them is left when it fails.
#include "DomPrinter.h"
#include "Exception.h"
#include "ExportFixture.h"
#include "FileSystemSupport.h"
#include "TestSupport.h"
#include "uSampleRegistry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {
// Output, OutputStart, OutputSize and both saves of the last Process, against the printed DOM of its model.
void ExpectTheBytesOfTheDomPrinter(kSAFTPTController& aController, const kBranch& aBranch, TDateTime aFrom,
                                   TDateTime aTo, const QString& aFolder)
{
    std::unique_ptr<kCompany> company = aController.GetCompanyById(aBranch.Company());
    ASSERT_TRUE(company);
    const std::unique_ptr<pugi::xml_document> dom = DomOfModel(aController, *company, aFrom, aTo);
    const QString output = DomOutput(*dom);
    EXPECT_TRUE(aController.Output() == output);
    EXPECT_EQ(aController.OutputSize(), output.size());
    EXPECT_EQ(aController.OutputStart(100), output.left(100));

    const QString saved = QDir(aFolder).filePath(QStringLiteral("saved.xml"));
    ASSERT_TRUE(aController.SaveToFile(saved));
    EXPECT_TRUE(ReadFileBytes(saved) == DomSavedFile(*dom));
    // Made beside the target, the file is renamed into place and keeps the permissions of the one it
    // replaces; it stays readable, and a second save copies it.
    const QString shown = QDir(aFolder).filePath(QStringLiteral("shown.xml"));
    {
        QFile earlier(shown);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    }
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QFile::setPermissions(shown, permissions);
    aController.SaveOutput(shown);
    EXPECT_TRUE(ReadFileBytes(shown) == DomOutputFile(*dom));
    EXPECT_EQ(QFile::permissions(shown) & 0x7077, permissions);   // owner, group and others
    EXPECT_TRUE(aController.Output() == output);
    const QString again = QDir(aFolder).filePath(QStringLiteral("again.xml"));
    aController.SaveOutput(again);
    EXPECT_TRUE(ReadFileBytes(again) == DomOutputFile(*dom));
}

QStringList Listing(const QString& aFolder)
{
    return QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

unsigned ModeOf(const QString& aFileName)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(aFileName).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}
}

TEST(StreamingExport, TheSampleRegistryGivesTheBytesOfTheWholeDocumentPrinted)
{
    QTemporaryDir dir;
    tkSampleRegistryOptions options;
    options.FileName = dir.filePath(QStringLiteral("registry.db"));
    options.ReceiptCount = 600;
    MakeSampleRegistry(options);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        kSAFTPTController controller;
        controller.SetKeepInvoices(true);
        auto branches = controller.LoadBranches();
        for (int i = 0; i < branches->Count(); ++i) {
            SCOPED_TRACE(branches->Items(i)->Code().toStdString());
            ASSERT_TRUE(controller.Process(branches->Items(i), options.FirstDay, options.LastDay));
            EXPECT_GT(controller.SalesInvoices().Count(), 0);
            ExpectTheBytesOfTheDomPrinter(controller, *branches->Items(i), options.FirstDay, options.LastDay,
                                          dir.path());
        }
    }
    QDir::setCurrent(previous);
}

// Texts with every kind of character the file escapes, leaves out or cannot hold, and empty elements.
TEST_F(ExportTest, ExportedTextsGiveTheBytesOfTheWholeDocumentPrinted)
{
    tReceiptDoc named = SimpleSale("12.30");
    named.CustomerTaxCode = "123456789";
    named.CustomerName = QString::fromUtf8("Σοφία & <Filhos> \"Lda\" 😀 Œuvre\x01") + QChar(0xFFFE);
    named.Lines = SaleLine("P2", QString::fromUtf8("Maçã a/>b"), "2", "12.30", "2300");
    Store(named);
    tReceiptDoc plain = SimpleSale("1.99");
    plain.InvoiceNumber = "FR 2024A/2";
    Store(plain);
    fRegistry.Execute("update Receipts set FiscalId = '', Hash = '' where Number = 2");
    Export();
    EXPECT_TRUE(fController->Output().contains("<ATCUD/>"));
    ExpectTheBytesOfTheDomPrinter(*fController, *fBranches->Items(0), TDateTime::EncodeDate(2024, 1, 1),
                                  TDateTime::EncodeDate(2024, 12, 31), fRegistry.Path(""));
}

// The invoices are written while they load, yet the steps are reported in the order of the file.
TEST_F(ExportTest, ProgressFollowsTheOrderOfTheFile)
{
    for (int i = 1; i <= 3; ++i) {
        tReceiptDoc doc = SimpleSale("1");
        doc.InvoiceNumber = QStringLiteral("FR 2024A/%1").arg(i);
        Store(doc);
    }
    QStringList steps;
    fController->SetOnProgress([&](tkProgressPhase, int aPercent, const QString& aMessage) {
        steps << QStringLiteral("%1 %2").arg(aMessage).arg(aPercent);
    });
    Export();
    EXPECT_EQ(steps.join(u'|').remove(QRegularExpression("Selected date range is [^|]*")),
              "Process is Starting... 0||Loading Receipts 33|Loading Receipts 67|Loading Receipts 100|"
              "Processing Customers 100|Processing Products 100|Processing Sales Invoices 33|"
              "Processing Sales Invoices 67|Processing Sales Invoices 100|Process Complete 100");
}

TEST_F(ExportTest, TheFileWaitsBesideItsTargetOrTheRegistryAndGoesWithItsRelease)
{
    Store(SimpleSale("1"));
    const QString folder = QDir(fRegistry.Path("")).absolutePath();
    QDir(folder).mkdir("out");
    const QString target = fRegistry.Path("out/audit.xml");
    ASSERT_TRUE(QFile::link(target, fRegistry.Path("link.xml")));
    struct Case
    {
        QString target;
        QString waitsIn;
    };
    const Case cases[] = {
        {QString(), folder},   // the window, before its save dialog
        {target, fRegistry.Path("out")},
        {fRegistry.Path("link.xml"), fRegistry.Path("out")},   // where the link's file is replaced
        {"/dev/null", folder},                                 // a device is written in place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        fController->SetOutputTarget(c.target);
        EXPECT_EQ(fController->SpoolFolder(), c.waitsIn);
        Export();
        EXPECT_GT(fController->OutputSize(), 0);
        fController->ReleaseOutput();
        EXPECT_EQ(fController->Output(), QString());
        EXPECT_THROW(fController->SaveOutput(target), Exception);
    }
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ExportTest, AFailureHalfWayLeavesNoFileAndNoSpool)
{
    for (int i = 1; i <= 3; ++i) {
        tReceiptDoc doc = SimpleSale("1");
        doc.InvoiceNumber = QStringLiteral("FR 2024A/%1").arg(i);
        Store(doc, TDateTime::EncodeDateTime(2024, 3, 15, 10, 0, i, 0), i == 3 ? "C" : "N");
    }
    QDir(fRegistry.Path("")).mkdir("out");
    fController->SetOutputTarget(fRegistry.Path("out/audit.xml"));
    const QStringList before = Listing(fRegistry.Path("")), beforeOut = Listing(fRegistry.Path("out"));
    EXPECT_THROW(Export(), Exception);   // the third receipt's status stops the load
    EXPECT_EQ(Listing(fRegistry.Path("")), before);
    EXPECT_EQ(Listing(fRegistry.Path("out")), beforeOut);

    // A failure after the load, when the spool holds every invoice, and the file of an earlier export.
    fRegistry.Execute("update Receipts set Status = 'N'");
    Export();
    fRegistry.Execute("update BranchRecord set Branch_Company = 'nobody'");
    fBranches = fController->LoadBranches();
    EXPECT_THROW(Export(), Exception);
    EXPECT_EQ(Listing(fRegistry.Path("")), before);
    EXPECT_EQ(Listing(fRegistry.Path("out")), beforeOut);
    EXPECT_EQ(fController->OutputSize(), 0);

    fController->SetOutputTarget(fRegistry.Path("missing/audit.xml"));
    try {
        Export();
        ADD_FAILURE() << "a target in a missing folder was taken";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Unable to write the file \"" + fRegistry.Path("missing/audit.xml")))
            << e.Message().toStdString();
    }
}

// A new audit file is made as the user's other new files are, with the mode the umask gives, whether the
// spool is renamed into place or copied.
TEST_F(ExportTest, ANewFileGetsTheModeTheUmaskGives)
{
    Store(SimpleSale("1"));
    fController->SetOutputTarget(fRegistry.Path("audit.xml"));
    for (const unsigned mask : {0077u, 0027u, 0002u}) {
        SCOPED_TRACE(mask);
        const TUmaskScope umask(mask);
        Export();
        const QString moved = fRegistry.Path(QStringLiteral("moved-%1.xml").arg(mask, 0, 8));
        const QString copied = fRegistry.Path(QStringLiteral("copied-%1.xml").arg(mask, 0, 8));
        fController->SaveOutput(moved);
        fController->SaveToFile(copied);
        EXPECT_EQ(ModeOf(moved), 0666 & ~mask);
        EXPECT_EQ(ModeOf(copied), 0666 & ~mask);
    }
}

// A disk that fills while the invoices are written: the error names the spool with the system's reason and
// no receipt, which is not at fault, and nothing is left behind. A write the disk took in part gave no reason.
TEST(StreamingExport, AFullDiskBlamesNoReceiptAndLeavesNothing)
{
    QTemporaryDir dir;
    tkSampleRegistryOptions options;
    options.FileName = dir.filePath(QStringLiteral("registry.db"));
    options.ReceiptCount = 600;   // more than a megabyte of invoices: the spool is written while they load
    MakeSampleRegistry(options);
    const TCurrentDirScope current(dir.path());
    kSAFTPTController controller;
    auto branches = controller.LoadBranches();
    const QStringList before = Listing(dir.path());
    for (const qint64 limit : {qint64(0), qint64(100000)}) {
        SCOPED_TRACE(limit);
        const TFileSizeLimit full(limit);
        EXPECT_EQ(ErrorOf([&] { controller.Process(branches->Items(0), options.FirstDay, options.LastDay); }),
                  QStringLiteral("Unable to write the file \"%1\": File too large")
                      .arg(QDir(dir.path()).filePath(QStringLiteral(".SAFT-PT-XXXXXX.spool"))));
        EXPECT_EQ(controller.FailedDocument(), QString());
        EXPECT_EQ(Listing(dir.path()), before);
    }
}
