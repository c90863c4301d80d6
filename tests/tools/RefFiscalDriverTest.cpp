// The reference driver loaded as docregister loads it, its answers checked code by code.
#include "DriverString.h"
#include "Library.h"
#include "TestSupport.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

using tEntry = int16_t(DRIVER_CALL*)(const char16_t*, char16_t**, char16_t**);

struct tAnswer
{
    int fCode;
    QString fXml;
    QString fError;
};

class RefFiscalDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        fLibrary = TLibrary::Load(QStringLiteral(REF_FISCAL_DRIVER), error);
        ASSERT_TRUE(fLibrary) << error.toStdString();
    }

    tAnswer Call(const char* aEntry, const QString& aXml)
    {
        auto entry = reinterpret_cast<tEntry>(fLibrary->Resolve(aEntry));
        char16_t* in = DriverStringAlloc(aXml);
        TDriverString out, error;
        const int code = entry(in, out.Out(), error.Out());
        DriverStringFree(in);
        return {code, out.Text(), error.Text()};
    }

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
            EXPECT_TRUE(r.contains(aFind)) << aFind.toStdString();
            r.replace(aFind, aReplace);
        }
        return r;
    }

    int OpenHandle()
    {
        const tAnswer open = Call("OPEN", Packet("OPEN", "0"));
        EXPECT_EQ(open.fCode, 0) << open.fError.toStdString();
        return open.fXml.section("<Handle>", 1).section("</Handle>", 0, 0).toInt();
    }

    std::unique_ptr<TLibrary> fLibrary;
};

}

TEST_F(RefFiscalDriverTest, OpenGivesNewHandlesToValidateWithAndCloseFreesThem)
{
    const tAnswer open = Call("OPEN", Packet("OPEN", "0"));
    EXPECT_EQ(open.fCode, 0);
    EXPECT_TRUE(open.fXml.contains("<Mode>VALIDATE</Mode>"));
    const int first = open.fXml.section("<Handle>", 1).section("</Handle>", 0, 0).toInt();
    EXPECT_GE(first, 1);
    EXPECT_EQ(OpenHandle(), first + 1);
    EXPECT_EQ(Call("PRINTFR", Packet("PRINTFR", QString::number(first), Receipt())).fCode, 0);
    EXPECT_EQ(Call("CLOSE", Packet("CLOSE", QString::number(first))).fCode, 0);
    const tAnswer closed = Call("PRINTFR", Packet("PRINTFR", QString::number(first), Receipt()));
    EXPECT_EQ(closed.fCode, 2);
    EXPECT_EQ(closed.fError, QStringLiteral("Unknown handle %1").arg(first));
}

TEST_F(RefFiscalDriverTest, EveryFaultHasItsCodeAndReason)
{
    const QString h = QString::number(OpenHandle());
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate) + "T00:00:00";
    const struct
    {
        const char* fEntry;
        QString fXml;
        int fCode;
        const char* fError;   // the start of it
    } cases[] = {
        {"OPEN", "<ReceiptPrinterManager", 1, "Packet not valid: "},
        {"OPEN", "<Other Version=\"1.0\"/>", 1, "Packet not valid: the root is Other"},
        {"OPEN", Packet("OPEN", "0").replace("Version=\"1.0\"", "Version=\"2\""), 1, "Packet not valid: Version"},
        {"OPEN", Packet("OPEN", "0").replace("FISCALPRINTER", "PRINTER"), 1, "Packet not valid: Type"},
        {"OPEN", Packet("PRINTFR", "0"), 1, "Packet not valid: Method PRINTFR sent to OPEN"},
        {"OPEN", Packet("OPEN", "x"), 1, "Packet not valid: Handle \"x\""},
        {"OPEN", Packet("OPEN", "0", {}, "<REGISTRY>none.db</REGISTRY>"), 4, "Registry: "},
        {"PRINTFR", Packet("PRINTFR", "99999", Receipt()), 2, "Unknown handle 99999"},
        {"PRINTFR", Packet("PRINTFR", h), 3, "Receipt not valid: 0 Receipt elements"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt() + Receipt()), 3, "Receipt not valid: 2 Receipt elements"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("<Type>SALE</Type>", "<Type>VOID</Type>")), 3,
         "Receipt not valid: Type VOID"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("<SubType>M</SubType>", "<SubType>N</SubType>")), 3,
         "Receipt not valid: SubType N"},
        {"PRINTFR", Packet("PRINTFR", h, Receipt("MAN2024/15", "hand 15")), 3,
         "Receipt not valid: ExternalReference \"hand 15\""},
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
        EXPECT_EQ(a.fCode, c.fCode) << c.fError << " / " << a.fError.toStdString();
        EXPECT_TRUE(a.fError.startsWith(QString::fromUtf8(c.fError))) << a.fError.toStdString();
        EXPECT_TRUE(a.fXml.isEmpty());
    }
}
