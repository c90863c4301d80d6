// The receipt of a back-office document, built from a sample back office and handed to a real
// driver library.
#include "DocRegisterSupport.h"
#include "ScriptedSqlServer.h"
#include "TestSupport.h"
#include "uSAFTPTManualDocs01.h"
#include "uSampleBackOffice.h"
#include "uTK_Base.h"
#include "uTK_Mercalto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// The sample back office in a folder that is the current and the temporary directory while the test
// runs, the program's log in a folder of its own; the test driver, beside the test program, is opened.
class DocRegisterReceiptTest : public ::testing::Test
{
protected:
    // The current directory and TMPDIR both point to the temporary folder, and the log goes to its
    // own logs folder, where the packet copy is written. The driver parameter makes the test
    // driver refuse the receipt whose reference is MAN2024/1. Document types are read before the
    // driver is loaded.
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fPrevious = QDir::currentPath();
        QDir::setCurrent(fDir.path());
        qputenv("TMPDIR", QFile::encodeName(fDir.path()));
        fApplication = std::make_unique<tTK_Application>();
        fApplication->ChangeLogDirectory(fDir.filePath(QStringLiteral("logs")));
        tkSampleBackOfficeOptions options;
        options.FileName = fDir.filePath(QStringLiteral("bo.db"));
        options.WriteIniFile = false;
        options.Faulty = 2;
        MakeSampleBackOffice(options);
        fProxy.SetDataSource(QStringLiteral("sqlite"));
        fProxy.SetDbName(options.FileName);
        ASSERT_TRUE(fProxy.Connect());
        MercaltoProxy = &fProxy;
        fProxy.ExecuteSQLCommand(QStringLiteral("update elcfv00f set cvval=:v where cvvar='Cfg_ParAddGPCsh'"),
                                 {MakeSQLParam("v", "FP=testfiscaldriver;FPLayout=R1;FPRefuse=MAN2024/1")});
        fForm.ReadDocumentTypes();
        ASSERT_TRUE(fForm.LoadPrinterDriver());
    }
    void TearDown() override
    {
        // The global is cleared before the member fProxy is destroyed, so nothing reaches a
        // destroyed proxy through it.
        MercaltoProxy = nullptr;
        qunsetenv("TMPDIR");
        QDir::setCurrent(fPrevious);
    }

    // The packet copy, parsed.
    pugi::xml_node Receipt()
    {
        // The copy is parsed into the member fPacket because pugixml nodes belong to their
        // document; a local document would leave the returned node dangling.
        const QByteArray text = ReadFileBytes(TfrmMain::PacketCopyFileName());
        EXPECT_TRUE(fPacket.load_buffer(text.constData(), size_t(text.size())));
        return fPacket.child("ReceiptPrinterManager").child("Receipt");
    }

    static QString At(pugi::xml_node aNode, const char* aPath)
    {
        // Returns the first node matching the path; when none matches, pugixml's empty node gives
        // an empty string.
        return QString::fromUtf8(aNode.select_node(aPath).node().text().get());
    }

    // Every element under aPath as "name=text", in order.
    static QStringList Children(pugi::xml_node aNode, const char* aPath)
    {
        QStringList items;
        for (pugi::xml_node child : aNode.select_node(aPath).node().children())
            items << QString::fromUtf8(child.name()) + u'=' + QString::fromUtf8(child.text().get());
        return items;
    }

    QTemporaryDir fDir;
    QString fPrevious;
    TCommandLineScope fCommandLine{{}};
    std::unique_ptr<tTK_Application> fApplication;
    tTK_MercaltoProxy fProxy;
    TRecordingPresenter fMessages;
    // Declared after the presenter and the proxy, so the form is built after them and destroyed
    // first.
    TfrmMain fForm;
    pugi::xml_document fPacket;
};

}

// The credit note's reference is "NC" plus the number MAN2024/1. The total is the 7.49 line less
// the discount of 1, which is 6.49; at 13% that splits into 5.74 taxable and 0.75 tax. Receipt
// follows Handle in the packet.
TEST_F(DocRegisterReceiptTest, ACreditNoteWithADiscountGoesWithItsReference)
{
    EXPECT_TRUE(fForm.BuildReceiptXml("001", "NCM", "2024", 1));
    EXPECT_TRUE(fMessages.Messages().empty());
    const pugi::xml_node r = Receipt();
    EXPECT_EQ(At(r.parent(), "Method"), QStringLiteral("PRINTFR"));
    EXPECT_EQ(At(r.parent(), "Handle"), QStringLiteral("17"));
    EXPECT_EQ(QString::fromUtf8(r.previous_sibling().name()), QStringLiteral("Handle"));
    // Only the first 22 children are compared, leaving the elements after the customer's to the
    // checks below.
    EXPECT_EQ(Children(r, ".").mid(0, 22).join(u';'),
              QString::fromUtf8("Layout=R1;Type=REFUND;SubType=M;ExternalReference=NC MAN2024/1;StoreCode=001;"
                                "TillCode=000;Number=0;DateTime=2024-06-04T00:00:00;TotalAmount=6.49;CountryCode=PT;"
                                "FiscalAreaCode=PT;CompanyCode=01;CompanyTaxCode=514873205;OperatorCode=OP11;"
                                "CurrencyCode=EUR;CustomerBusinessName=Gonçalves & Filhos, Lda.;"
                                "CustomerAddress=Rua de Cedofeita, 300;CustomerZipCode=4050-174;CustomerCity=Porto;"
                                "CustomerProvince=;CustomerCountry=PT;CustomerTaxCode=PT508123453"));
    EXPECT_EQ(Children(r, "References/OriginalReceipt").join(u';'),
              QStringLiteral("ReceiptDateTime=2024-06-04T00:00:00;ReceiptNumber=0;DeviceSerialNumber=;"
                             "ServerSerialNumber=;EJNumber=;EJClosingNumber=0"));
    EXPECT_EQ(Children(r, "Lines/ProductSale").join(u';'),
              QStringLiteral("Code=5601234100024;Description=Vinho tinto Douro DOC 75cl;Quantity=1;UOM=UN;"
                             "Department=01;Attribute=PRODUCT;TaxCode=1300;Price=7.49;Amount=7.49"));
    EXPECT_EQ(Children(r, "Lines/DiscountAmount").join(u';'), QStringLiteral("Description=Desconto;Amount=1"));
    EXPECT_EQ(Children(r, "Taxes/Tax").join(u';'),
              QStringLiteral("Type=VAT;Code=1300;Description=IVA 13%;Rate=13;TaxableAmount=5.74;TaxAmount=0.75;"
                             "TotalAmount=6.49"));
    EXPECT_EQ(Children(r, "Payments/Payment").join(u';'),
              QStringLiteral("Type=CASH;Description=DINHEIRO;Amount=6.49;Currency=EUR"));
}

// The recovered invoice has SubType D and no References. Its customer fields are empty, but
// CustomerTaxCode is still written. The exempt line carries M07 with a tax amount of 0.
TEST_F(DocRegisterReceiptTest, ARecoveredInvoiceWithoutCustomerSkipsZeroLinesAndCodesTheExemption)
{
    EXPECT_TRUE(fForm.BuildReceiptXml("001", "FRD", "2024", 1));
    const pugi::xml_node r = Receipt();
    EXPECT_EQ(At(r, "Type") + At(r, "SubType"), QStringLiteral("SALED"));
    EXPECT_FALSE(r.child("References"));
    EXPECT_EQ(At(r, "CustomerBusinessName") + At(r, "CustomerTaxCode"), QString());
    EXPECT_TRUE(r.child("CustomerTaxCode"));
    QStringList codes;
    for (const auto& sale : r.select_nodes("Lines/ProductSale"))
        codes << At(sale.node(), "TaxCode");
    EXPECT_EQ(codes, (QStringList{"M07", "0600"}));   // the line of quantity 0 is not written
    QStringList taxes;
    for (const auto& tax : r.select_nodes("Taxes/Tax"))
        taxes << At(tax.node(), "Code") + u'|' + At(tax.node(), "Description") + u'|' + At(tax.node(), "TaxAmount");
    EXPECT_EQ(taxes, (QStringList{QString::fromUtf8("M07|Isento artigo 9.º do CIVA|0"), "0600|IVA 6%|0.79"}));
}

TEST_F(DocRegisterReceiptTest, TwoRatesSumInOrderOfFirstAppearance)
{
    EXPECT_FALSE(fForm.BuildReceiptXml("001", "FRM", "2024", 1));   // refused by the driver, but written
    const pugi::xml_node r = Receipt();
    QStringList taxes;
    for (const auto& tax : r.select_nodes("Taxes/Tax"))
        taxes << At(tax.node(), "Code") + u'|' + At(tax.node(), "TaxableAmount") + u'|' + At(tax.node(), "TaxAmount");
    EXPECT_EQ(taxes, (QStringList{"1300|13.26|1.72", "0600|2.05|0.12", "2300|7.31|1.68"}));
    EXPECT_EQ(Children(r, "Lines").filter(QStringLiteral("DiscountAmount")).size(), 1);
}

// A refusal produces one message and leaves the driver usable, so the next document goes through.
TEST_F(DocRegisterReceiptTest, ARefusalIsToldAndTheNextDocumentStillGoes)
{
    EXPECT_FALSE(fForm.BuildReceiptXml("001", "FRM", "2024", 1));
    ASSERT_EQ(fMessages.Messages().size(), 1u);
    EXPECT_EQ(fMessages.Messages()[0].second,
              QStringLiteral("Error in Processing Receipt: Receipt not valid: MAN2024/1"));
    EXPECT_TRUE(fForm.BuildReceiptXml("001", "NCD", "2024", 1));
}

TEST_F(DocRegisterReceiptTest, ADocumentGoneSinceListingSendsNothing)
{
    // The copy is removed first, so its absence at the end shows nothing was written for either
    // number.
    QFile::remove(TfrmMain::PacketCopyFileName());
    for (int number : {3, 99}) {   // deleted meanwhile, or never there
        EXPECT_FALSE(fForm.BuildReceiptXml("001", "FRM", "2024", number));
        EXPECT_EQ(fMessages.Messages().back().second, QStringLiteral("Document 001-FRM-2024-%1 not found").arg(number));
    }
    EXPECT_FALSE(QFile::exists(TfrmMain::PacketCopyFileName()));
}

TEST_F(DocRegisterReceiptTest, TheCopyIsKeptBesideTheLogForTheOwnerOnlyWithoutTheDevicePassword)
{
    const QString copy = TfrmMain::PacketCopyFileName();
    // The copy is xml.xml in the log directory.
    EXPECT_EQ(copy, QDir(fApplication->GetLogDirectory()).filePath(QStringLiteral("xml.xml")));
    // A link planted at the copy's name, leading to a file of the user's, and a file of the same name in
    // the temporary folder: neither is written through.
    const QString mine = fDir.filePath(QStringLiteral("mine.txt"));
    QFile own(mine);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly) && own.write("mine") == 4);
    own.close();
    ASSERT_TRUE(QFile::link(mine, copy));
    ASSERT_TRUE(QFile::link(mine, fDir.filePath(QStringLiteral("xml.xml"))));

    EXPECT_TRUE(fForm.BuildReceiptXml("001", "NCD", "2024", 1));
    // The user's file is untouched, and a regular file has replaced the link at the copy's path.
    EXPECT_EQ(ReadFileBytes(mine), "mine");
    EXPECT_FALSE(QFileInfo(copy).isSymLink());
    // User bits are masked off because Qt sets them for the current user alongside the owner bits.
    // What remains must be owner read and write only, with nothing for group or others.
    EXPECT_EQ(QFile(copy).permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray text = ReadFileBytes(copy);
    EXPECT_TRUE(text.contains("<Password>********</Password>")) << text.toStdString();
    // The sample's device password appears nowhere in the copy; only the mask does.
    EXPECT_FALSE(text.contains("demo-password"));
    // This credit note's reference is REC2024/1, not MAN2024/1, so the test driver accepts it.
    EXPECT_EQ(At(Receipt(), "ExternalReference"), QStringLiteral("NC REC2024/1"));
    // Nothing is left beside the copy from writing it.
    EXPECT_EQ(
        QDir(fApplication->GetLogDirectory()).entryList({QStringLiteral("xml.xml*")}, QDir::AllEntries | QDir::Hidden),
        QStringList{QStringLiteral("xml.xml")});
}

TEST_F(DocRegisterReceiptTest, ACopyThatCannotBeWrittenWholeStopsBeforeTheDriver)
{
    // A folder where the copy goes.
    ASSERT_TRUE(QDir().mkpath(TfrmMain::PacketCopyFileName()));
    // With a folder at the copy's path, writing fails, and the error is thrown out of
    // BuildReceiptXml for ErrorOf to report.
    EXPECT_TRUE(ErrorOf([&] {
                    fForm.BuildReceiptXml("001", "FRM", "2024", 1);
                }).startsWith(QStringLiteral("Unable to write the file %1").arg(TfrmMain::PacketCopyFileName())));
    ASSERT_TRUE(QDir().rmdir(TfrmMain::PacketCopyFileName()));

    // A full disk: the copy is cut short, and that is a failure, not a copy of nothing.
    {
        const TFileSizeLimit full(64);
        // Where no file-size limit can be set, the rest is skipped; otherwise a copy cut short
        // must raise the same error as the folder case.
        if (!full.Active())
            GTEST_SKIP() << "no file-size limit here";
        EXPECT_TRUE(ErrorOf([&] {
                        fForm.BuildReceiptXml("001", "FRM", "2024", 1);
                    }).startsWith(QStringLiteral("Unable to write the file %1").arg(TfrmMain::PacketCopyFileName())));
    }
    // Neither failure leaves a copy behind, not even a partial one.
    EXPECT_FALSE(QFile::exists(TfrmMain::PacketCopyFileName()));
    EXPECT_TRUE(fMessages.Messages().empty()) << "the driver, which refuses this one, was never called";
}

// The reference driver in VALIDATE mode checks each receipt itself. The four documents numbered 1
// pass, while 100 and 101 are refused with one message each.
TEST_F(DocRegisterReceiptTest, TheValidatingReferenceDriverTakesEveryWaitingDocumentButTheFaultyOnes)
{
    fProxy.ExecuteSQLCommand(
        QStringLiteral("update elcfv00f set cvval='FP=RefFiscalDriver;FPLayout=R1;FPMode=VALIDATE' "
                       "where cvvar='Cfg_ParAddGPCsh'"));
    fProxy.GetConfiVar(QStringLiteral("Cfg_ParAddGPCsh"), true);
    ASSERT_TRUE(fForm.LoadPrinterDriver()) << fMessages.Messages().back().second.toStdString();
    const struct
    {
        const char* fType;
        int fNumber;
        tkDocumentOutcome fOutcome;
    } documents[] = {{"FRM", 1, do_Validated}, {"NCM", 1, do_Validated}, {"FRD", 1, do_Validated},
                     {"NCD", 1, do_Validated}, {"FRM", 100, do_Refused}, {"FRD", 101, do_Refused}};
    for (const auto& d : documents)
        EXPECT_EQ(fForm.BuildReceiptXml("001", d.fType, "2024", d.fNumber), d.fOutcome) << d.fType << d.fNumber;
    // Only the refusals add messages. In one, the lines and taxes make 3.29 while the payments and
    // the total make 4.29; the other rejects the ExternalReference "recovered 1".
    ASSERT_EQ(fMessages.Messages().size(), 2u);
    EXPECT_EQ(fMessages.Messages()[0].second,
              QStringLiteral("Error in Processing Receipt: Receipt not valid: lines 3.29, taxes 3.29 and payments "
                             "4.29 do not all make TotalAmount 4.29"));
    EXPECT_TRUE(fMessages.Messages()[1].second.startsWith(
        QStringLiteral("Error in Processing Receipt: Receipt not valid: ExternalReference \"recovered 1\"")));
}

TEST(DocRegisterReceiptStatements, TheDocumentIsReadWithItsExactStatementsAndAGoneOneSendsNothing)
{
    TScriptedSqlServer server;
    TScriptedProxy proxy(server);
    // The store code 0'1 reaches the SQL with its quote doubled, as '0''1'. %1 takes each table's
    // column prefix, dt, dr or da, so the three key parts differ only there.
    const QString key = QStringLiteral("neg='0''1' and %1tdo='FRM' and %1pdo='2024' and %1ndo=15 and ");
    server.Expect(QStringLiteral("select * from dotes00f where dt") + key.arg("dt")
                      + QStringLiteral("isnull(annullato,'')<>'S' "),
                  {{"DTNEG", "DTTDO"}, {}});
    server.Expect(QStringLiteral("select * from dorig00f where dr") + key.arg("dr")
                      + QStringLiteral("isnull(annullato,'')<>'S' order by drnri"),
                  {{"DRNRI"}, {}});
    server.Expect(QStringLiteral("select * from doana00f where da") + key.arg("da")
                      + QStringLiteral("isnull(annullato,'')<>'S' "),
                  {{"DARAF"}, {}});
    TRecordingPresenter messages;
    TfrmMain form;
    // Each scripted answer has column names and no rows, so the document is not found, and the
    // message quotes the store code as given, with a single quote.
    EXPECT_FALSE(form.BuildReceiptXml("0'1", "FRM", "2024", 15));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].second, QStringLiteral("Document 0'1-FRM-2024-15 not found"));
}

TEST_F(DocRegisterReceiptTest, RowsMissingFromLookupsGiveEmptyValues)
{
    // Removing the store row and the VALU table rows leaves these lookups with nothing. The
    // elements are still written, each empty, and so is the payment's currency.
    fProxy.ExecuteSQLCommand(QStringLiteral("delete from anmag00f where agmag='001'"));
    fProxy.ExecuteSQLCommand(QStringLiteral("delete from tabel00f where tbtab='VALU'"));
    EXPECT_TRUE(fForm.BuildReceiptXml("001", "NCD", "2024", 1));
    const pugi::xml_node r = Receipt();
    for (const char* element : {"CountryCode", "FiscalAreaCode", "CompanyCode", "CompanyTaxCode", "CurrencyCode"}) {
        EXPECT_TRUE(r.child(element)) << element;
        EXPECT_EQ(At(r, element), QString()) << element;
    }
    EXPECT_EQ(At(r, "Payments/Payment/Currency"), QString());
}
