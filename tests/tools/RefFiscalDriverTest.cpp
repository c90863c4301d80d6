// The reference driver loaded as docregister loads it, its answers checked code by code, and what it
// registers read back as the export reads it, also while a till, another pass or an export uses the registry.
#include "DbCommand.h"
#include "DriverString.h"
#include "Library.h"
#include "SampleRegistryTestSupport.h"
#include "uRefFiscalDriver.h"
#include "uSAFTPT_Controller.h"
#include "uSAFTPT_Signature.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <thread>

namespace {

using tEntry = int16_t(DRIVER_CALL*)(const char16_t*, char16_t**, char16_t**);

// What one driver entry gave back: its return code, the answer XML and the error text.
struct tAnswer
{
    int fCode;
    QString fXml;
    QString fError;
};

// Each test loads the driver library afresh and gets its own temporary directory for registries
// and export files.
class RefFiscalDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        fLibrary = TLibrary::Load(QStringLiteral(REF_FISCAL_DRIVER), error);
        // Load fills error when it fails, and the test stops here.
        ASSERT_TRUE(fLibrary) << error.toStdString();
    }

    // Looks up the named export on each call, passes it a driver-allocated copy of aXml and frees
    // that copy afterwards. The answer and error strings are taken through TDriverString.
    tAnswer Call(const char* aEntry, const QString& aXml)
    {
        auto entry = reinterpret_cast<tEntry>(fLibrary->Resolve(aEntry));
        char16_t* in = DriverStringAlloc(aXml);
        TDriverString out, error;
        const int code = entry(in, out.Out(), error.Out());
        DriverStringFree(in);
        return {code, out.Text(), error.Text()};
    }

    // The arguments are passed as method, handle, parameters and rest, so %3 receives the
    // parameters and %4 the rest. The rest, such as a Receipt, is placed after Handle inside the
    // root.
    static QString Packet(const QString& aMethod, const QString& aHandle, const QString& aRest = {},
                          const QString& aParameters = {})
    {
        return QStringLiteral("<?xml version=\"1.0\"?><ReceiptPrinterManager Version=\"1.0\"><Type>FISCALPRINTER</Type>"
                              "<Driver>RefFiscalDriver</Driver><LogId>SAFTManual</LogId><Method>%1</Method>"
                              "<Connection/><Parameters>%3</Parameters><Handle>%2</Handle>%4</ReceiptPrinterManager>")
            .arg(aMethod, aHandle, aParameters, aRest);
    }

    // A manual invoice of two lines at 23 % and an exemption, as docregister writes it; aChange
    // replaces one piece of it.
    static QString Receipt(const QString& aFind = {}, const QString& aReplace = {})
    {
        // The figures agree throughout. The lines make 12.3 + 10 = 22.3, the taxes make 12.3 + 10
        // = 22.3, and the cash payment is 22.3, all equal to TotalAmount. Tax 2300 is 10 taxable +
        // 2.3 tax = 12.3, matching the checks the fault cases break one at a time.
        QString r = QStringLiteral(
            "<Receipt><Layout>R1</Layout><Type>SALE</Type><SubType>M</SubType>"
            "<ExternalReference>MAN2024/15</ExternalReference><StoreCode>001</StoreCode><TillCode>000</TillCode>"
            "<Number>0</Number><DateTime>2024-06-03T00:00:00</DateTime><TotalAmount>22.3</TotalAmount>"
            "<CountryCode>PT</CountryCode><FiscalAreaCode>PT</FiscalAreaCode><CompanyCode>01</CompanyCode>"
            "<CompanyTaxCode>514873205</CompanyTaxCode><OperatorCode>OP11</OperatorCode><CurrencyCode>EUR</"
            "CurrencyCode>"
            "<CustomerBusinessName/><CustomerTaxCode/><Lines>"
            "<ProductSale><Code>1</Code><Description>Vinho</Description><Quantity>2</Quantity><UOM>UN</UOM>"
            "<Department>01</Department><Attribute>PRODUCT</Attribute><TaxCode>2300</TaxCode><Price>6.15</Price>"
            "<Amount>12.3</Amount></ProductSale>"
            "<ProductSale><Code>2</Code><Description>Oficina</Description><Quantity>1</Quantity><UOM>UN</UOM>"
            "<Department>01</Department><Attribute>PRODUCT</Attribute><TaxCode>M07</TaxCode><Price>10</Price>"
            "<Amount>10</Amount></ProductSale></Lines><Taxes>"
            "<Tax><Type>VAT</Type><Code>2300</Code><Description>IVA 23%</Description><Rate>23</Rate>"
            "<TaxableAmount>10</TaxableAmount><TaxAmount>2.3</TaxAmount><TotalAmount>12.3</TotalAmount></Tax>"
            "<Tax><Type>VAT</Type><Code>M07</Code><Description>Isento artigo 9.º</Description><Rate>0</Rate>"
            "<TaxableAmount>10</TaxableAmount><TaxAmount>0</TaxAmount><TotalAmount>10</TotalAmount></Tax></Taxes>"
            "<Payments><Payment><Type>CASH</Type><Description>DINHEIRO</Description><Amount>22.3</Amount>"
            "<Currency>EUR</Currency></Payment></Payments></Receipt>");
        if (!aFind.isEmpty()) {
            // A find text that is not in the receipt would leave it unchanged, so the test says
            // so. replace changes every occurrence, and each find text used here occurs once.
            EXPECT_TRUE(r.contains(aFind)) << aFind.toStdString();
            r.replace(aFind, aReplace);
        }
        return r;
    }

    // A handle that registers into aRegistry, or that validates only when no registry is given.
    int OpenHandle(const QString& aRegistry = {})
    {
        const tAnswer open = Call("OPEN", Packet("OPEN", "0", {}, RegistryParameter(aRegistry)));
        EXPECT_EQ(open.fCode, 0) << open.fError.toStdString();
        // The handle is the text between <Handle> and </Handle>; without it, toInt gives 0.
        return open.fXml.section("<Handle>", 1).section("</Handle>", 0, 0).toInt();
    }

    static QString RegistryParameter(const QString& aRegistry)
    {
        // With no registry named, the handle explicitly asks to validate only. With one named, no
        // MODE is sent and the driver registers.
        return aRegistry.isEmpty() ? QStringLiteral("<MODE>VALIDATE</MODE>")
                                   : QStringLiteral("<REGISTRY>%1</REGISTRY>").arg(aRegistry);
    }

    tAnswer Print(int aHandle, const QString& aReceipt)
    {
        return Call("PRINTFR", Packet("PRINTFR", QString::number(aHandle), aReceipt));
    }

    // A sample registry of a few documents of 2024, with its auditexport.ini and public key beside it.
    QString MakeRegistry()
    {
        // Thirty sample receipts, so the tests below expect rows from index 30 on to be the
        // driver's. Overwrite lets one test build the registry again on each loop pass.
        tkSampleRegistryOptions options;
        options.FileName = fDir.filePath(QStringLiteral("registry.db"));
        options.ReceiptCount = 30;
        options.Overwrite = true;
        // The summary is kept for its public-key file, used to verify signatures.
        fRegistry = MakeSampleRegistry(options);
        return fRegistry.FileName;
    }

    QTemporaryDir fDir;
    tkSampleRegistrySummary fRegistry;
    std::unique_ptr<TLibrary> fLibrary;
};

// What a registry holds, to tell that a refusal changed nothing.
QString Contents(const QString& aRegistry)
{
    auto registry = OpenRegistry(aRegistry);
    // A one-line fingerprint of the registry, such as "30 receipts; FR2024AM=2,...". A series with
    // no last number shows 0, so an insert or a series moving on changes the text.
    auto rows = Query(*registry, QStringLiteral("select (select count(*) from Receipts) || ' receipts; ' || "
                                                "(select group_concat(Serie_Code || '=' || "
                                                "coalesce(Serie_LastNumber, 0), ',') from Series) as c"));
    return rows->FieldByName(QStringLiteral("c")).AsString();
}

}

TEST_F(RefFiscalDriverTest, OpenGivesNewHandlesToValidateWithAndCloseFreesThem)
{
    // MODE is given in lower case here and answered in upper case.
    const tAnswer open = Call("OPEN", Packet("OPEN", "0", {}, "<MODE>validate</MODE>"));
    EXPECT_EQ(open.fCode, 0);
    EXPECT_TRUE(open.fXml.contains("<Mode>VALIDATE</Mode>"));
    const int first = open.fXml.section("<Handle>", 1).section("</Handle>", 0, 0).toInt();
    EXPECT_GE(first, 1);
    // Handles are handed out in sequence: a second validating handle gets the next number.
    EXPECT_EQ(OpenHandle(), first + 1);
    const tAnswer validated = Call("PRINTFR", Packet("PRINTFR", QString::number(first), Receipt()));
    EXPECT_EQ(validated.fCode, 0);
    // A validating print answers with the mode only; no invoice number is given.
    EXPECT_EQ(validated.fXml, "<Mode>VALIDATE</Mode>");
    EXPECT_EQ(Call("CLOSE", Packet("CLOSE", QString::number(first))).fCode, 0);
    const tAnswer closed = Call("PRINTFR", Packet("PRINTFR", QString::number(first), Receipt()));
    // Code 2 marks an unknown handle, which a closed handle becomes.
    EXPECT_EQ(closed.fCode, 2);
    EXPECT_EQ(closed.fError, QStringLiteral("Unknown handle %1").arg(first));
}

// A driver that cannot register says so at once, unless it is asked to validate only: a caller must never
// believe documents registered that are registered nowhere. Validating, a registry named is not used.
TEST_F(RefFiscalDriverTest, WithoutARegistryOnlyAnExplicitValidatingModeOpens)
{
    const struct
    {
        const char* fParameters;
        int fCode;
        const char* fAnswer;   // the error's start, or what the answer holds
    } cases[] = {
        {"", 4, "Registry: none named (parameter REGISTRY): this driver registers nothing without one"},
        {"<MODE>REGISTER</MODE>", 4, "Registry: none named (parameter REGISTRY)"},
        {"<MODE>fast</MODE>", 1, "Packet not valid: MODE fast is neither REGISTER nor VALIDATE"},
        {"<MODE>VALIDATE</MODE><REGISTRY>none.db</REGISTRY>", 0, "<Mode>VALIDATE</Mode>"},
    };
    for (const auto& c : cases) {
        const tAnswer open = Call("OPEN", Packet("OPEN", "0", {}, QString::fromUtf8(c.fParameters)));
        EXPECT_EQ(open.fCode, c.fCode) << c.fParameters;
        const QString answer = QString::fromUtf8(c.fAnswer);
        // A success is checked by what the answer XML contains, a refusal by how the error text
        // begins.
        EXPECT_TRUE(c.fCode == 0 ? open.fXml.contains(answer) : open.fError.startsWith(answer))
            << c.fParameters << ": " << open.fXml.toStdString() << open.fError.toStdString();
    }
}

TEST_F(RefFiscalDriverTest, EveryFaultHasItsCodeAndReason)
{
    // A validating handle, so the receipt cases are checked without touching any registry.
    const QString h = QString::number(OpenHandle());
    // Midnight of the day after today, for the case that expects such a DateTime refused.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate) + "T00:00:00";
    // Files that are no registry: a text, and a database without the registry's tables.
    const QString text = fDir.filePath(QStringLiteral("notes.txt"));
    const QString other = fDir.filePath(QStringLiteral("other.db"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 2048 bytes of text: a file that exists and has content but is no database.
        file.write(QByteArray(2048, 'x'));
        QFile(other).open(QIODevice::WriteOnly);
        // other.db is a database with only a Receipts table, so it opens but lacks the rest. The
        // closing brace releases the file and connection before the cases run.
        auto database = OpenRegistry(other);
        TDbCommand(*database, QStringLiteral("create table Receipts (Id integer)")).Execute({});
    }
    const auto openOn = [](const QString& aFile) { return Packet("OPEN", "0", {}, RegistryParameter(aFile)); };
    // The codes seen: 1 for a bad packet, 2 for an unknown handle, 3 for a bad receipt, 4 for a
    // registry problem. Each error starts with a prefix naming which.
    const struct
    {
        const char* fEntry;
        QString fXml;
        int fCode;
        QString fError;   // the start of it
    } cases[] = {
        {"OPEN", "<ReceiptPrinterManager", 1, "Packet not valid: "},
        {"OPEN", "<Other Version=\"1.0\"/>", 1, "Packet not valid: the root is Other"},
        {"OPEN", Packet("OPEN", "0").replace("Version=\"1.0\"", "Version=\"2\""), 1, "Packet not valid: Version"},
        {"OPEN", Packet("OPEN", "0").replace("FISCALPRINTER", "PRINTER"), 1, "Packet not valid: Type"},
        {"OPEN", Packet("PRINTFR", "0"), 1, "Packet not valid: Method PRINTFR sent to OPEN"},
        {"OPEN", Packet("OPEN", "x"), 1, "Packet not valid: Handle \"x\""},
        {"OPEN", openOn(fDir.filePath("none.db")), 4, "Registry: the registry file " + fDir.filePath("none.db")},
        {"OPEN", openOn(text), 4, "Registry: " + text + " is no registry: "},
        {"OPEN", openOn(other), 4, "Registry: " + other + " is no registry: it lacks the tables"},
        {"PRINTFR", Packet("PRINTFR", "99999", Receipt()), 2, "Unknown handle 99999"},
        {"PRINTFR", Packet("PRINTFR", h), 3, "Receipt not valid: 0 Receipt elements"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt() + Receipt()), 3, "Receipt not valid: 2 Receipt elements"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("<Type>SALE</Type>", "<Type>VOID</Type>")), 3,
         "Receipt not valid: Type VOID"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("<SubType>M</SubType>", "<SubType>N</SubType>")), 3,
         "Receipt not valid: SubType N"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("MAN2024/15", "hand 15")), 3,
         "Receipt not valid: ExternalReference \"hand 15\""},
        // The audit file's HashControl takes a hand-written document's number without a type (its own type
        // in front is let pass), a recovered one's with it.
        {"PRINTFR", Packet("PRINTFR", h, Receipt("MAN2024/15", "NC MAN2024/1")), 3,
         "Receipt not valid: ExternalReference \"NC MAN2024/1\" of a hand-written FR is not"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("<SubType>M</SubType>", "<SubType>D</SubType>")), 3,
         "Receipt not valid: ExternalReference \"MAN2024/15\" of a recovered document"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("2024-06-03T00:00:00", tomorrow)), 3, "Receipt not valid: DateTime"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("<StoreCode>001</StoreCode>", "<StoreCode/>")), 3,
         "Receipt not valid: StoreCode is empty"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("<TaxCode>M07</TaxCode>", "<TaxCode>M99</TaxCode>")), 3,
         "Receipt not valid: line 2 has the tax code M99"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("<TaxAmount>2.3</TaxAmount>", "<TaxAmount>2.4</TaxAmount>")), 3,
         "Receipt not valid: tax 2300: 10 + 2.4 is not 12.3"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("Isento artigo 9.º", "Isent")), 3,
         "Receipt not valid: exemption M07 wants a reason"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("<TotalAmount>22.3</TotalAmount>", "<TotalAmount>23.3</TotalAmount>")),
         3, "Receipt not valid: lines 22.3, taxes 22.3 and payments 22.3 do not all make TotalAmount 23.3"},
    };
    for (const auto& c : cases) {
        const tAnswer a = Call(c.fEntry, c.fXml);
        EXPECT_EQ(a.fCode, c.fCode) << c.fError.toStdString() << " / " << a.fError.toStdString();
        EXPECT_TRUE(a.fError.startsWith(c.fError)) << a.fError.toStdString();
        // Every refusal leaves the answer XML empty.
        EXPECT_TRUE(a.fXml.isEmpty());
    }
}

TEST_F(RefFiscalDriverTest, RegistersInASeriesOfItsOwnSignedAfterTheLastAndTheExportReadsIt)
{
    const QString registry = MakeRegistry();
    // Naming a registry with no MODE opens in register mode, reported at the end of the answer.
    const tAnswer open = Call("OPEN", Packet("OPEN", "0", {}, RegistryParameter(registry)));
    ASSERT_EQ(open.fCode, 0) << open.fError.toStdString();
    EXPECT_TRUE(open.fXml.endsWith("<Mode>REGISTER</Mode>"));
    // Registration goes through a second handle on the same registry.
    const int h = OpenHandle(registry);

    // Two hand-written invoices, the second naming a customer without a tax number, a recovered credit
    // note and a hand-written one whose paper number carries its type.
    const QString refund = Receipt("<Type>SALE</Type><SubType>M</SubType>", "<Type>REFUND</Type><SubType>D</SubType>")
                               .replace("MAN2024/15", "NC REC2024/7")
                               .replace("<Lines>", "<References><OriginalReceipt><ReceiptDateTime>2024-06-03T00:00:00"
                                                   "</ReceiptDateTime><ReceiptNumber>0</ReceiptNumber>"
                                                   "</OriginalReceipt></References><Lines>");
    const tAnswer first = Print(h, Receipt());
    ASSERT_EQ(first.fCode, 0) << first.fError.toStdString();
    // The number's letters follow the subtype, as the table below shows. M gives the series ...AM
    // and D gives ...AR, each numbered from 1.
    EXPECT_TRUE(first.fXml.contains("<InvoiceNumber>FR 2024AM/1</InvoiceNumber>")) << first.fXml.toStdString();
    ASSERT_EQ(
        Print(h, Receipt("MAN2024/15", "MAN2024/16")
                     .replace("<CustomerBusinessName/>", "<CustomerBusinessName>Maria Silva</CustomerBusinessName>"))
            .fCode,
        0);
    const tAnswer credit = Print(h, refund);
    ASSERT_EQ(credit.fCode, 0) << credit.fError.toStdString();
    // The credit note's paper number "NC MAN2024/3" carries its own type; the table below expects
    // it stored as "MAN2024/3".
    const tAnswer handWrittenCredit =
        Print(h, Receipt("<Type>SALE</Type>", "<Type>REFUND</Type>").replace("MAN2024/15", "NC MAN2024/3"));
    ASSERT_EQ(handWrittenCredit.fCode, 0) << handWrittenCredit.fError.toStdString();

    auto connection = OpenRegistry(registry);
    const std::vector<tkStoredReceipt> rows = ReadReceipts(*connection);
    // The 30 sample receipts plus the four registered here, expected at indexes 30 to 33 in
    // registration order.
    ASSERT_EQ(rows.size(), 34u);
    const auto series = Query(*connection, QStringLiteral("select * from Series where Serie_Code='FR2024AM'"));
    ASSERT_FALSE(series->Eof());
    const QString validation = series->FieldByName(QStringLiteral("Serie_Validation_Code")).AsString();
    // Eight characters from the alphabet given in the pattern.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[BCDFGHJKLMNPQRSTVWXZ2-9]{8}$")).match(validation).hasMatch());
    EXPECT_EQ(series->FieldByName(QStringLiteral("Serie_LastNumber")).AsInteger(), 2);
    EXPECT_EQ(series->FieldByName(QStringLiteral("Serie_Closed")).AsInteger(), 0);
    // FR 2024AM/2, at row 31, is the series' last document, so its hash is the series' last hash.
    EXPECT_EQ(series->FieldByName(QStringLiteral("Serie_LastHash")).AsString(), rows[31].Hash);
    EXPECT_EQ(series->FieldByName(QStringLiteral("Serie_LastBranch_Code")).AsString(), QStringLiteral("001"));

    const struct
    {
        const char *fNumber, *fSerie;
        int fInSerie;
        const char *fType, *fSource, *fReference, *fCustomer;
    } expected[] = {
        {"FR 2024AM/1", "FR2024AM", 1, "FR", "M", "MAN2024/15", "CONSUMIDOR FINAL"},
        {"FR 2024AM/2", "FR2024AM", 2, "FR", "M", "MAN2024/16", "Maria Silva"},
        {"NC 2024AR/1", "NC2024AR", 1, "NC", "D", "NC REC2024/7", "CONSUMIDOR FINAL"},
        {"NC 2024AM/1", "NC2024AM", 1, "NC", "M", "MAN2024/3", "CONSUMIDOR FINAL"},
    };
    for (int i = 0; i < 4; ++i) {
        const tkStoredReceipt& r = rows[size_t(30 + i)];
        const auto& e = expected[i];
        EXPECT_EQ(r.ReceiptNumber, QString::fromUtf8(e.fNumber));
        EXPECT_EQ(r.Serie, QString::fromUtf8(e.fSerie));
        EXPECT_EQ(r.Number, e.fInSerie);
        EXPECT_EQ(r.DocumentType, QString::fromUtf8(e.fType));
        EXPECT_EQ(r.SourceBilling, QString::fromUtf8(e.fSource));
        EXPECT_EQ(r.ManualDocumentNumber, QString::fromUtf8(e.fReference));
        EXPECT_EQ(r.Status, QStringLiteral("N"));
        // The fiscal id ends in "-" and the number within the series. The check after the loop
        // shows it starts with the series' validation code.
        EXPECT_TRUE(r.FiscalId.endsWith(QStringLiteral("-") + QString::number(r.Number))) << r.FiscalId.toStdString();
        EXPECT_EQ(r.ReceiptDateTimeText, QStringLiteral("2024-06-03T00:00:00.000"));
        EXPECT_EQ(r.Hash.size(), 172);
        EXPECT_EQ(r.Receipt->InvoiceNumber(), r.ReceiptNumber);
        EXPECT_EQ(r.Receipt->ReceiptNumber(), QString::number(r.Number));
        // A receipt with an empty customer tax code is stored with 999999990, and an empty name is
        // stored as CONSUMIDOR FINAL.
        EXPECT_EQ(r.Receipt->CustomerTaxCode(), QStringLiteral("999999990"));
        EXPECT_EQ(r.Receipt->CustomerBusinessName(), QString::fromUtf8(e.fCustomer));
    }
    EXPECT_TRUE(rows[30].FiscalId.startsWith(validation + u'-'));

    // The export writes what was signed: each Hash verifies with the demo public key after the one
    // before it in its series, the first of a series after none.
    TCurrentDirScope scope(fDir.path());
    // Run with the temporary directory current, so the controller finds the auditexport.ini
    // written beside the registry.
    kSAFTPTController controller;
    auto branches = controller.LoadBranches();
    ASSERT_TRUE(
        controller.Process(branches->Items(0), TDateTime::EncodeDate(2024, 1, 1), TDateTime::EncodeDate(2024, 12, 31)));
    const QString audit = fDir.filePath(QStringLiteral("audit.xml"));
    ASSERT_TRUE(controller.SaveToFile(audit));
    ExpectValidAuditFile(audit);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(audit.toLocal8Bit().constData()));
    const TRsaSha1Key key = TRsaSha1Key::FromPublicPem(ReadFileBytes(fRegistry.PublicKeyFileName));
    const struct
    {
        const char *fNumber, *fHashControl;
        int fRow;
        bool fFirstOfSeries;
    } written[] = {
        {"FR 2024AM/1", "1-FRM MAN2024/15", 30, true},
        {"FR 2024AM/2", "1-FRM MAN2024/16", 31, false},
        {"NC 2024AR/1", "1-NCD NC REC2024/7", 32, true},
        {"NC 2024AM/1", "1-NCM MAN2024/3", 33, true},
    };
    // Holds the last hash seen in loop order. A first-of-series entry ignores it, so NC 2024AM/1
    // is verified after no hash although NC 2024AR/1 came just before.
    QString previous;
    for (const auto& w : written) {
        const pugi::xml_node invoice =
            document.select_node(QStringLiteral("//Invoice[InvoiceNo='%1']").arg(w.fNumber).toUtf8().constData())
                .node();
        ASSERT_TRUE(invoice) << w.fNumber;
        const auto text = [&](const char* aPath) {
            return QString::fromUtf8(invoice.first_element_by_path(aPath).text().get());
        };
        const QString signedText =
            DocumentSignatureText(text("InvoiceDate"), text("SystemEntryDate"), text("InvoiceNo"),
                                  text("DocumentTotals/GrossTotal"), w.fFirstOfSeries ? QString() : previous);
        EXPECT_TRUE(VerifyDocumentSignature(key, signedText, text("Hash"))) << w.fNumber;
        EXPECT_EQ(text("Hash"), rows[size_t(w.fRow)].Hash);
        EXPECT_EQ(text("ATCUD"), rows[size_t(w.fRow)].FiscalId);
        EXPECT_EQ(text("InvoiceDate"), QStringLiteral("2024-06-03"));
        EXPECT_EQ(text("HashControl"), QString::fromUtf8(w.fHashControl));
        previous = text("Hash");
    }
}

// A pass run again over documents it registered before registers none twice: each is answered with the
// number it has, also once its series is closed, and nothing is written.
TEST_F(RefFiscalDriverTest, ADocumentRegisteredAlreadyIsAnsweredWithItsNumberAndNothingIsWritten)
{
    const QString registry = MakeRegistry();
    const int h = OpenHandle(registry);
    const tAnswer first = Print(h, Receipt());
    ASSERT_EQ(first.fCode, 0) << first.fError.toStdString();
    EXPECT_TRUE(first.fXml.endsWith("<AlreadyRegistered>false</AlreadyRegistered>")) << first.fXml.toStdString();
    // Captured after the first registration, to show that the repeats below change nothing.
    const QString before = Contents(registry);
    // A repeat is expected to answer exactly as the first did, with only AlreadyRegistered turned
    // to true.
    const QString earlier =
        QString(first.fXml)
            .replace("<AlreadyRegistered>false</AlreadyRegistered>", "<AlreadyRegistered>true</AlreadyRegistered>");
    // A new handle on the same registry, so the repeat is recognised from the registry's contents,
    // not from the handle.
    const tAnswer again = Print(OpenHandle(registry), Receipt());
    EXPECT_EQ(again.fCode, 0) << again.fError.toStdString();
    EXPECT_EQ(again.fXml, earlier);
    EXPECT_EQ(Contents(registry), before);

    TDbCommand(*OpenRegistry(registry), QStringLiteral("update Series set Serie_Closed=1 where Serie_Code='FR2024AM'"))
        .Execute({});
    // Once the series is closed, a document already in it is still answered, while a new number in
    // it is refused.
    EXPECT_EQ(Print(h, Receipt()).fXml, earlier);
    EXPECT_TRUE(Print(h, Receipt("MAN2024/15", "MAN2024/16")).fError.startsWith("Registry: series FR2024AM is closed"));
    EXPECT_EQ(Contents(registry), before);
    // The same paper number on a credit note is another document, of a series of its own.
    const tAnswer credit = Print(h, Receipt("<Type>SALE</Type>", "<Type>REFUND</Type>"));
    EXPECT_EQ(credit.fCode, 0) << credit.fError.toStdString();
    EXPECT_TRUE(credit.fXml.contains("<InvoiceNumber>NC 2024AM/1</InvoiceNumber>"));
    EXPECT_TRUE(credit.fXml.endsWith("<AlreadyRegistered>false</AlreadyRegistered>"));
}

// Each case builds a fresh registry, damages it with one SQL statement, then expects code 4 and
// the registry's fingerprint unchanged.
TEST_F(RefFiscalDriverTest, ARegistryThatCannotTakeTheDocumentIsLeftAsItWas)
{
    const struct
    {
        const char* fCase;
        const char* fSetUp;   // run on the registry first
        QString fReceipt;
        const char* fError;   // the start of it
    } cases[] = {
        {"the series goes missing mid-transaction",
         "create trigger gone after insert on Receipts begin delete from Series where Serie_Code='FR2024AM'; end",
         Receipt(), "Registry: Series [FR2024AM] was closed or has moved on since it was read"},
        {"the database refuses the write",
         "create trigger readonly before insert on Receipts begin select raise(abort, 'attempt to write a "
         "readonly database'); end",
         Receipt(), "Registry: attempt to write a readonly database"},
        {"a closed series",
         "insert into Series (Id, Serie_Code, Serie_Validation_Code, Serie_LastNumber, Serie_Closed) "
         "values ('{X}', 'FR2024AM', 'BCDFGHJK', 4, 1)",
         Receipt(), "Registry: series FR2024AM is closed"},
        {"a store the registry does not know", "select 1",
         Receipt("<StoreCode>001</StoreCode>", "<StoreCode>009</StoreCode>"),
         "Registry: store 009 is not in the registry"},
        {"a template with an unknown placeholder",
         "update BranchRecord set InvoiceSerieTemplate='FR{{HH}}' where Branch_Code='001'", Receipt(),
         "Registry: {{hh}} is not a valid placeholder in the series template FR{{HH}}"},
        {"a template that gives no series code",
         "update BranchRecord set InvoiceSerieTemplate='{{YYYY}} A' where Branch_Code='001'", Receipt(),
         "Registry: the series template {{YYYY}} A of store 001 gives FR2024 AM, which is no series code"},
    };
    // MakeRegistry overwrites the file, so cases do not see one another's changes.
    for (const auto& c : cases) {
        const QString registry = MakeRegistry();
        // The set-up runs on a connection of its own.
        TDbCommand(*OpenRegistry(registry), QString::fromUtf8(c.fSetUp)).Execute({});
        const QString before = Contents(registry);
        const tAnswer a = Print(OpenHandle(registry), c.fReceipt);
        EXPECT_EQ(a.fCode, 4) << c.fCase;
        EXPECT_TRUE(a.fError.startsWith(QString::fromUtf8(c.fError))) << c.fCase << ": " << a.fError.toStdString();
        EXPECT_EQ(Contents(registry), before) << c.fCase;
    }
}

TEST(RefFiscalDriverSeries, TemplatesResolveWithTheDocumentsDateAndStore)
{
    const TDateTime date = TDateTime::EncodeDate(2024, 6, 3);
    // Placeholders match whatever their case: {{yy}} gives 24, {{mM}} 06, {{dd}} 03 and {{Store}}
    // the store code. A "{{" left unclosed stays as text.
    EXPECT_EQ(ResolveSerieTemplate(QStringLiteral("{{YYYY}}A"), date, QStringLiteral("001")), QStringLiteral("2024A"));
    EXPECT_EQ(ResolveSerieTemplate(QStringLiteral("{{Store}}-{{yy}}.{{mM}}{{dd}}"), date, QStringLiteral("001")),
              QStringLiteral("001-24.0603"));
    EXPECT_EQ(ResolveSerieTemplate(QStringLiteral("A{{YY"), date, QStringLiteral("001")), QStringLiteral("A{{YY"));
}

TEST_F(RefFiscalDriverTest, TheCallersOwnConnectionsOutliveTheDrivers)
{
    // The driver carries its own copy of the connection layer; Qt keeps one list of connections for
    // the whole process, and the driver's must never take the place of one of the caller's.
    const QString registry = MakeRegistry();
    auto mine = OpenRegistry(registry);
    // Three hundred handles are opened and closed, each opening its own driver connection to the
    // registry.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(Call("CLOSE", Packet("CLOSE", QString::number(OpenHandle(registry)))).fCode, 0);
    // The caller's connection opened before all of them still answers, with the 30 sample
    // receipts.
    EXPECT_EQ(Query(*mine, QStringLiteral("select count(*) as n from Receipts"))
                  ->FieldByName(QStringLiteral("n"))
                  .AsInteger(),
              30);
}

// --- Registering while others use the registry, as a shop's tills and exports do.

namespace {

// Each registration's number and entry time in the hand-written invoice series, in number order.
struct tEntered
{
    int fNumber;
    QString fEntered;   // as stored: yyyy-mm-ddThh:nn:ss.zzz
};

// Reads the FR2024AM rows ordered by number.
std::vector<tEntered> EnteredInOrder(const QString& aRegistry)
{
    auto connection = OpenRegistry(aRegistry);
    // The entry time comes back as stored text. Its fixed-width format sorts as time does, so the
    // tests compare the strings directly.
    auto rows = Query(*connection, QStringLiteral("select Number, SystemEntryDateTime from Receipts "
                                                  "where Serie='FR2024AM' order by Number"));
    std::vector<tEntered> entered;
    for (; !rows->Eof(); rows->Next())
        entered.push_back({rows->FieldByName(QStringLiteral("Number")).AsInteger(),
                           rows->FieldByName(QStringLiteral("SystemEntryDateTime")).AsString()});
    return entered;
}

// The engine the registry's connections get, its wait for another connection's lock cut short once
// open, so that a lock held past the wait is seen without waiting for it long.
class TShortWaitEngine : public TDbEngine
{
public:
    explicit TShortWaitEngine(std::unique_ptr<TDbEngine> aInner) : fInner(std::move(aInner)) {}
    void Open() override
    {
        fInner->Open();
        fInner->PrepareCommand(TDbSqlText(QStringLiteral("PRAGMA busy_timeout=200")), 0)->Execute({});
    }
    void Close() override { fInner->Close(); }
    bool IsOpen() const override { return fInner->IsOpen(); }
    std::unique_ptr<TDbCursor> OpenCursor(const TDbStatement& aStatement) override
    {
        return fInner->OpenCursor(aStatement);
    }
    std::unique_ptr<TDbPreparedCommand> PrepareCommand(const TDbSqlText& aText, int aTimeout) override
    {
        return fInner->PrepareCommand(aText, aTimeout);
    }
    void BeginTransaction() override { fInner->BeginTransaction(); }
    void CommitTransaction() override { fInner->CommitTransaction(); }
    void RollbackTransaction() override { fInner->RollbackTransaction(); }

private:
    std::unique_ptr<TDbEngine> fInner;
};

}

// A till thread commits a copied sale every few milliseconds while two passes share handle h,
// registering 20 documents each into FR2024AM.
TEST_F(RefFiscalDriverTest, TwoPassesAndATillCommittingEveryFewMillisecondsAreAllServedInTurn)
{
    const QString registry = MakeRegistry();
    const int h = OpenHandle(registry);
    // Read by the till thread on each loop and set by this thread once both passes are done.
    std::atomic<bool> stop = false;
    QStringList tillFailures;
    // Written only by the till thread and read here only after till.join.
    int sales = 0;
    std::thread till([&] {
        auto connection = OpenRegistry(registry);
        TDbCommand sale(*connection, QStringLiteral("insert into Receipts (ReceiptDateTime, ReceiptNumber, Serie, "
                                                    "Number, Status, DocumentType, Receipt) select ReceiptDateTime, "
                                                    "ReceiptNumber, Serie, :Number, Status, DocumentType, Receipt "
                                                    "from Receipts where Id=1"));
        while (!stop) {
            try {
                connection->BeginTrans();
                // Numbers from 100000 up, each one the count of sales before it.
                sale.Execute({{QStringLiteral("Number"), 100000 + sales, ftInteger}});
                connection->CommitTrans();
                ++sales;
            } catch (const Exception& e) {
                tillFailures << e.Message();
                // Rolls back only when the transaction is still open.
                if (connection->InTransaction())
                    connection->RollbackTrans();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    // Two passes register into the same series, each its own paper documents.
    QStringList refusals[2];
    // Pass 0 uses references MAN2024/100 to /119 and pass 1 uses /200 to /219, 100 * (aPass + 1) +
    // i. No document repeats, so each of the 40 must get a number of its own.
    const auto pass = [&](int aPass) {
        for (int i = 0; i < 20; ++i) {
            const tAnswer a = Print(h, Receipt("MAN2024/15", QStringLiteral("MAN2024/%1").arg(100 * (aPass + 1) + i)));
            if (a.fCode != 0)
                refusals[aPass] << a.fError;
        }
    };
    std::thread other(pass, 1);
    pass(0);
    other.join();
    // The till runs for the whole of both passes and stops only after them.
    stop = true;
    till.join();

    EXPECT_EQ(refusals[0] + refusals[1], QStringList());
    EXPECT_EQ(tillFailures, QStringList());
    EXPECT_GT(sales, 0);
    const std::vector<tEntered> entered = EnteredInOrder(registry);
    ASSERT_EQ(entered.size(), 40u);
    for (size_t i = 0; i < entered.size(); ++i) {
        // Numbers run 1 to 40 with no gap, and no document's entry time is before that of the one
        // numbered ahead of it.
        EXPECT_EQ(entered[i].fNumber, int(i + 1));
        if (i > 0) {
            EXPECT_LE(entered[i - 1].fEntered, entered[i].fEntered) << "number " << entered[i].fNumber;
        }
    }
}

TEST_F(RefFiscalDriverTest, ADocumentIsNeverEnteredBeforeTheOneNumberedAheadOfIt)
{
    const QString registry = MakeRegistry();
    const int h = OpenHandle(registry);
    ASSERT_EQ(Print(h, Receipt()).fCode, 0);
    // Number 1 was entered by a machine whose clock runs an hour ahead of this one.
    const QDateTime ahead = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 3600);
    const QString aheadText = ahead.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    TDbCommand(*OpenRegistry(registry),
               QStringLiteral("update Receipts set SystemEntryDateTime=:Entered where Serie='FR2024AM' and Number=1"))
        .Execute({{QStringLiteral("Entered"), aheadText, ftString}});

    ASSERT_EQ(Print(h, Receipt("MAN2024/15", "MAN2024/16")).fCode, 0);
    const std::vector<tEntered> entered = EnteredInOrder(registry);
    ASSERT_EQ(entered.size(), 2u);
    // The second document takes its predecessor's later entry time, not this machine's clock.
    EXPECT_EQ(entered[1].fEntered, aheadText);
    // Signed with the entry time it was given.
    const std::vector<tkStoredReceipt> rows = ReadReceipts(*OpenRegistry(registry));
    const TRsaSha1Key key = TRsaSha1Key::FromPublicPem(ReadFileBytes(fRegistry.PublicKeyFileName));
    // The signature is verified over that entry time, the number FR 2024AM/2, the gross total 22.3
    // and the first document's hash.
    EXPECT_TRUE(VerifyDocumentSignature(
        key,
        DocumentSignatureText(TDateTime::EncodeDate(2024, 6, 3), TDateTime::FromQDateTime(ahead),
                              QStringLiteral("FR 2024AM/2"), Currency::Parse(u"22.3"), rows[30].Hash),
        rows[31].Hash));
}

TEST_F(RefFiscalDriverTest, AnExportsReadHoldsNoRegistrationBack)
{
    const QString registry = MakeRegistry();
    const int h = OpenHandle(registry);
    auto exporter = OpenRegistry(registry);
    // The export's cursor is opened before the driver registers anything.
    auto rows = Query(*exporter, QStringLiteral("select ReceiptNumber from Receipts order by Id"));

    const tAnswer registered = Print(h, Receipt());
    // The registration is not held back by the open read.
    EXPECT_EQ(registered.fCode, 0) << registered.fError.toStdString();
    // The export reads the registry as it was when it began.
    int read = 0;
    // The rows read after the registration are still the 30 present when the query began.
    for (; !rows->Eof(); rows->Next())
        ++read;
    EXPECT_EQ(read, 30);
}

TEST_F(RefFiscalDriverTest, ARegistryLockedPastTheWaitIsBusyNotNoRegistry)
{
    const QString registry = MakeRegistry();
    // %1 is the registry's absolute path and %2 the seconds waited: 30 for OPEN, 0.2 under the
    // short-wait engine.
    const QString busy =
        QStringLiteral("Registry: Database file \"%1\" is busy: another connection kept it locked for the %2 s this "
                       "one waited")
            .arg(QFileInfo(registry).absoluteFilePath());
    {
        // At OPEN: another program keeps the registry to itself, readers included.
        auto holder = OpenRegistry(registry);
        // In SQLite's exclusive locking mode, the lock taken by the write below is kept until the
        // connection closes, so the driver cannot even read.
        TDbCommand(*holder, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")).Execute({});
        TDbCommand(*holder, QStringLiteral("update Series set Serie_LastTill_Code=Serie_LastTill_Code")).Execute({});
        const tAnswer open = Call("OPEN", Packet("OPEN", "0", {}, RegistryParameter(registry)));
        EXPECT_EQ(open.fCode, 4);
        EXPECT_EQ(open.fError, busy.arg(30));
    }
    {
        // At a registration: another writer holds the write lock past the wait of the driver's connection.
        auto holder = OpenRegistry(registry);
        // The open transaction keeps its write lock until the rollback at the end.
        holder->BeginTrans();
        TDbCommand(*holder, QStringLiteral("update Series set Serie_LastTill_Code=Serie_LastTill_Code")).Execute({});
        // Every connection this process opens from here is wrapped in TShortWaitEngine; the
        // previous factory is kept to be put back.
        const TDbConnection::TEngineFactory previous = TDbConnection::InstallEngineFactory(
            [](const TDbConnectionSettings& aSettings) -> std::unique_ptr<TDbEngine> {
                return std::make_unique<TShortWaitEngine>(TDbConnection::CreateDefaultEngine(aSettings));
            });
        pugi::xml_document packet;
        ASSERT_TRUE(packet.load_string(Packet("PRINTFR", "1", Receipt()).toUtf8().constData()));
        try {
            // RegisterReceipt is called directly in this process, not through the library. The
            // library's own copy of the connection layer would not use the factory installed here.
            RegisterReceipt(registry, packet.document_element());
            ADD_FAILURE() << "registered";
        } catch (const tkRefDriverRefusal& refusal) {
            EXPECT_EQ(refusal.Code, rdc_Registry);
            // Under the short-wait engine the wait shows as 0.2 s.
            EXPECT_EQ(refusal.Message, busy.arg(0.2));
        }
        // The factory goes back before the holder's lock is released.
        TDbConnection::InstallEngineFactory(previous);
        holder->RollbackTrans();
    }
}
