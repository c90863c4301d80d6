// What the readers accept, their defaults and their errors.
#include "ReceiptTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs ReadReceipt inside ErrorOf and returns the message it yields, so each case below compares
// the read's error as plain text; the parsed receipt itself is discarded.
QString ReadError(const QString& aXml)
{
    return ErrorOf([&] { ReadReceipt(aXml); });
}

// Builds an expected TDateTime with the trailing parts defaulting to zero, so At(2024, 5, 6) is
// midnight of that day and the last argument is the millisecond part.
TDateTime At(int aYear, int aMonth, int aDay, int aHour = 0, int aMinute = 0, int aSecond = 0, int aMSec = 0)
{
    return TDateTime::EncodeDateTime(aYear, aMonth, aDay, aHour, aMinute, aSecond, aMSec);
}

}

// The same receipt must read the same whether Receipt is the document root or a direct child of
// the root beside other elements; comparing the Serialize output checks every written field at
// once.
TEST(ReceiptReader, ReceiptAsRootOrUnderAnEnvelope)
{
    QString fixture = ReceiptFixture(u"full.xml"_s);
    const QString asRoot = ReadReceipt(fixture)->Serialize();
    // The XML declaration is stripped because it cannot stand inside the Envelope wrapper.
    fixture.remove(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"_s);
    EXPECT_EQ(ReadReceipt(u"<Envelope><Header/>"_s + fixture + u"</Envelope>"_s)->Serialize(), asRoot);

    // Rejected shapes: a root of another name, a Receipt two levels down (only the root or a
    // direct child is searched), and a lowercase receipt, so this name match is case-sensitive,
    // unlike the line element names below.
    for (const char* xml : {"<Other/>", "<Other><Inner><Receipt/></Inner></Other>", "<receipt/>"})
        EXPECT_EQ(ReadError(QString::fromLatin1(xml)), u"Receipt node not found"_s) << xml;
}

// Type, Lines, Taxes and Payments are each required, and each omission has its own message.
TEST(ReceiptReader, RequiredElements)
{
    struct Case
    {
        const char* xml;
        const char* message;
    };
    // A missing Type leaves an empty name between the two spaces of "ReceiptType  is invalid", and
    // an unknown type is reported lowercased, as "Sales" becoming "sales" shows.
    const Case cases[] = {
        {"<Receipt><Lines/><Taxes/><Payments/></Receipt>", "ReceiptType  is invalid"},
        {"<Receipt><Type>Sale</Type><Taxes/><Payments/></Receipt>", "Unable to find Lines node "},
        {"<Receipt><Type>Sale</Type><Lines/><Payments/></Receipt>", "Unable to find Taxes node "},
        {"<Receipt><Type>Sale</Type><Lines/><Taxes/></Receipt>", "Unable to find Payments node "},
        {"<Receipt><Type>Sales</Type><Lines/><Taxes/><Payments/></Receipt>", "ReceiptType sales is invalid"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadError(QString::fromLatin1(c.xml)), QString::fromLatin1(c.message)) << c.xml;

    // With no extra elements the fixture wrapper reads without error, so it supplies every
    // required node, and all three collections come back empty.
    const auto empty = ReadReceipt(ReceiptXml(QString()));
    EXPECT_EQ(empty->Lines().Count() + empty->Taxes().Count() + empty->PaymentLines().Count(), 0);
}

// Only DateTime is given, so every other value here is what an absent element leaves behind.
TEST(ReceiptReader, DefaultsOfMissingElements)
{
    const auto r = ReadReceipt(ReceiptXml(u"<DateTime>2024-05-06T07:08:09.010</DateTime>"_s));
    // An absent Layout gives "DocumentLayout" and sets DefaultLayout; the second read shows an
    // empty Layout element is treated the same way.
    EXPECT_EQ(r->Layout(), u"DocumentLayout"_s);
    EXPECT_TRUE(r->DefaultLayout());
    EXPECT_EQ(r->BusinessDate(), At(2024, 5, 6, 7, 8, 9, 10));   // taken from DateTime, time included
    EXPECT_EQ(r->ReceiptDateTime(), At(2024, 5, 6, 7, 8, 9, 10));
    // InvoiceDateTime stays a default TDateTime when absent; it has no fallback, unlike
    // BusinessDate.
    EXPECT_EQ(r->InvoiceDateTime(), TDateTime());
    EXPECT_TRUE(r->PrintReceipt());
    EXPECT_FALSE(r->ToBeInvoiced());
    // Without References, OriginalReceipt keeps the rrt_OriginalReceipt reference type and an
    // empty number.
    EXPECT_EQ(r->OriginalReceipt().ReferenceType, rrt_OriginalReceipt);
    EXPECT_TRUE(r->OriginalReceipt().ReceiptNumber.isEmpty());
    EXPECT_TRUE(r->Headers().isEmpty());

    const auto emptyLayout = ReadReceipt(ReceiptXml(u"<Layout/><BusinessDate>2024-05-06T00:00:00</BusinessDate>"_s));
    EXPECT_EQ(emptyLayout->Layout(), u"DocumentLayout"_s);
    EXPECT_TRUE(emptyLayout->DefaultLayout());
    EXPECT_EQ(emptyLayout->BusinessDate(), At(2024, 5, 6));
    // Any non-empty Layout clears DefaultLayout.
    EXPECT_FALSE(ReadReceipt(ReceiptXml(u"<Layout>L</Layout>"_s))->DefaultLayout());

    // An unrecognised ReferenceType raises no error and falls back to rrt_OriginalReceipt, whereas
    // unknown line, tax and payment types fail.
    const auto unknownReference = ReadReceipt(ReceiptXml(
        u"<References><OriginalReceipt><ReferenceType>Other</ReferenceType></OriginalReceipt></References>"_s));
    EXPECT_EQ(unknownReference->OriginalReceipt().ReferenceType, rrt_OriginalReceipt);
}

// A CustomerZIPCode with text wins; an empty or missing one falls through to CustomerZipCode, and
// with neither present the zip code is an empty string.
TEST(ReceiptReader, CustomerZipCodeFallsBackToTheOtherSpelling)
{
    struct Case
    {
        const char* elements;
        const char* zipCode;
    };
    const Case cases[] = {
        {"<CustomerZIPCode>1000-001</CustomerZIPCode><CustomerZipCode>2000-002</CustomerZipCode>", "1000-001"},
        {"<CustomerZIPCode/><CustomerZipCode>2000-002</CustomerZipCode>", "2000-002"},
        {"<CustomerZipCode>2000-002</CustomerZipCode>", "2000-002"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadReceipt(ReceiptXml(QString::fromLatin1(c.elements)))->CustomerZipCode(),
                  QString::fromLatin1(c.zipCode))
            << c.elements;
}

// Each conversion error has a first line naming the node and the target type, then CRLF, then the
// converter's own message; an empty element shows as an empty pair of brackets.
TEST(ReceiptReader, ValueErrorsNameTheElement)
{
    EXPECT_EQ(ReadError(ReceiptXml(u"<InvoiceDateTime/>"_s)),
              u"Error in processing node InvoiceDateTime as datetime.\r\nDateTime Format invalid: []"_s);
    EXPECT_EQ(ReadError(ReceiptXml(u"<TotalAmount>1.2.3</TotalAmount>"_s)),
              u"Error in processing node TotalAmount as currency.\r\n'1.2.3' is not a valid floating point value"_s);
    EXPECT_EQ(ReadError(ReceiptXml(u"<PrintReceipt>maybe</PrintReceipt>"_s)),
              u"Error in processing node PrintReceipt as boolean.\r\n'maybe' is not a valid boolean value"_s);
    // Without BusinessDate the business date is read from DateTime, under that name.
    EXPECT_EQ(ReadError(ReceiptXml(u"<DateTime>today</DateTime>"_s)),
              u"Error in processing node DateTime as datetime.\r\nDateTime Format invalid: [today]"_s);
}

TEST(ReceiptReader, EachFieldFromTheFirstChildOfItsNameInTheReadersOrder)
{
    // A later child of the same name is never read, not even for its errors.
    const auto r = ReadReceipt(ReceiptXml(u"<TotalAmount>1</TotalAmount><TotalAmount>bad</TotalAmount>"
                                          "<Lines><productsale><Amount>2</Amount><Amount>x</Amount></productsale>"
                                          "</Lines>"_s));
    EXPECT_EQ(r->TotalAmount(), Currency(1));
    const auto* sale = dynamic_cast<const kReceiptLineProductSale*>(r->Lines()[0]);
    ASSERT_NE(sale, nullptr);
    // The first-child rule also holds inside a line: Amount is 2, and the unreadable "x" after it
    // is never touched.
    EXPECT_EQ(sale->Amount(), Currency(2));

    // Of two bad values the reader's first field fails, wherever it stands in the document.
    EXPECT_EQ(ReadError(ReceiptXml(u"<PrintReceipt>maybe</PrintReceipt><TotalAmount>1.2.3</TotalAmount>"_s)),
              u"Error in processing node TotalAmount as currency.\r\n'1.2.3' is not a valid floating point value"_s);

    // Many children, unknown ones among them, and names that differ only in letter case.
    QString many;
    // One hundred unknown empty elements go ahead of the known ones, so each lookup has to pass
    // over many children.
    for (int i = 0; i < 100; ++i)
        many += u"<Extra%1/>"_s.arg(i);
    const auto wide = ReadReceipt(ReceiptXml(many
                                             + u"<invoicenumber>no</invoicenumber><InvoiceNumber>FR 1</InvoiceNumber>"
                                               "<CustomerCity>Porto</CustomerCity>"_s));
    // The lowercase invoicenumber is ignored and the exact-case InvoiceNumber is read, so receipt
    // field names are matched case-sensitively even though line element names are not.
    EXPECT_EQ(wide->InvoiceNumber(), u"FR 1"_s);
    EXPECT_EQ(wide->CustomerCity(), u"Porto"_s);
    // A field absent among the many children reads as an empty string, not as an error.
    EXPECT_TRUE(wide->CustomerName().isEmpty());
}

// Line element names are matched ignoring case: ProductSale, PRODUCTRETURN and giftcardredeem each
// map to their class, kept in document order.
TEST(ReceiptReader, LineElements)
{
    const auto r = ReadReceipt(ReceiptXml(u"<Lines><ProductSale><Amount>1</Amount></ProductSale>"
                                          "<PRODUCTRETURN><Attribute>PRODUCT</Attribute></PRODUCTRETURN>"
                                          "<giftcardredeem><Price>2</Price><FreeOfCharge>True</FreeOfCharge>"
                                          "</giftcardredeem></Lines>"_s));
    ASSERT_EQ(r->Lines().Count(), 3);
    const auto* sale = dynamic_cast<const kReceiptLineProductSale*>(r->Lines()[0]);
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->LineType(), rlt_ProductSale);
    // A missing Attribute gives rla_Service, while the text PRODUCT, in any letter case, gives
    // rla_Product.
    EXPECT_EQ(sale->Attribute(), rla_Service);   // no Attribute
    EXPECT_EQ(sale->Amount(), Currency(1));
    const auto* back = dynamic_cast<const kReceiptLineProductReturn*>(r->Lines()[1]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Attribute(), rla_Product);
    const auto* redeem = dynamic_cast<const kReceiptLineGiftCardRedeem*>(r->Lines()[2]);
    ASSERT_NE(redeem, nullptr);
    EXPECT_FALSE(redeem->FreeOfCharge());   // not read for redemptions
    // Each line's Owner is the receipt that read it.
    EXPECT_EQ(redeem->Owner(), r.get());

    // An unknown line name is reported lowercased; "Sale" on its own is not a line type.
    EXPECT_EQ(ReadError(ReceiptXml(u"<Lines><Sale/></Lines>"_s)), u"LineType sale is invalid"_s);
    // Every child node of Lines counts, text nodes included, so the stray text fails under its DOM
    // node name "#text" before productsale is reached.
    EXPECT_EQ(ReadError(ReceiptXml(u"<Lines>stray<productsale/></Lines>"_s)), u"LineType #text is invalid"_s);
    // A string field must hold exactly one text node; an element inside Description fails even
    // though text is a valid line kind.
    EXPECT_EQ(ReadError(ReceiptXml(u"<Lines><text><Description><b/></Description></text></Lines>"_s)),
              u"Error in processing node Description as string.\r\n"
              "Element \"Description\" does not contain a single text node"_s);
}

// Under Taxes only Tax elements and under Payments only Payment elements are read; Note and Pay
// are skipped without error, and type text in another letter case (vat, CHANGE) still reads.
TEST(ReceiptReader, TaxesAndPaymentsTakeOnlyTheirElements)
{
    const auto r =
        ReadReceipt(ReceiptXml(u"<Taxes><Note/><Tax><Type>vat</Type><Code>A</Code><Rate>23</Rate></Tax></Taxes>"
                               "<Payments><Pay><Type>cash</Type></Pay><Payment><Type>CHANGE</Type>"
                               "<Amount>1</Amount></Payment></Payments>"_s));
    ASSERT_EQ(r->Taxes().Count(), 1);
    EXPECT_EQ(r->Taxes()[0]->TaxRate(), Currency(23));
    // Tax lines, like receipt lines, point back to the receipt that read them.
    EXPECT_EQ(r->Taxes()[0]->Owner(), r.get());
    ASSERT_EQ(r->PaymentLines().Count(), 1);
    EXPECT_EQ(r->PaymentLines()[0]->PaymentType(), Rpt_Change);

    // A Tax or Payment without Type fails with an empty type name between the two spaces.
    EXPECT_EQ(ReadError(ReceiptXml(u"<Taxes><Tax><Code>A</Code></Tax></Taxes>"_s)), u"TaxType  is invalid"_s);
    EXPECT_EQ(ReadError(ReceiptXml(u"<Payments><Payment/></Payments>"_s)), u"PaymentType  is invalid"_s);
}

// QRCodeMinVersion at or below 0, or absent, reads as 1, while larger values are kept; HRI
// defaults to true unless given as 0.
TEST(ReceiptReader, MessageLinesOfAReceipt)
{
    struct Case
    {
        const char* barcode;
        int32_t minVersion;
        bool hri;
    };
    const Case cases[] = {
        {"<QRCodeMinVersion>0</QRCodeMinVersion>", 1, true},
        {"<QRCodeMinVersion>1</QRCodeMinVersion>", 1, true},
        {"<QRCodeMinVersion>-7</QRCodeMinVersion>", 1, true},
        {"", 1, true},
        {"<QRCodeMinVersion>5</QRCodeMinVersion><HRI>0</HRI>", 5, false},
    };
    // Each case wraps its elements in a Barcode of type upca, which maps to bt_UPCA.
    for (const Case& c : cases) {
        const auto r =
            ReadReceipt(ReceiptXml(u"<TrailerMessages><Barcode><Type>upca</Type>%1</Barcode></TrailerMessages>"_s.arg(
                QLatin1String(c.barcode))));
        ASSERT_EQ(r->TrailerMessages().Count(), 1) << c.barcode;
        const auto* barcode = dynamic_cast<const kReceiptMessageBarcodeLine*>(r->TrailerMessages()[0]);
        ASSERT_NE(barcode, nullptr);
        EXPECT_EQ(barcode->QRCOdeMinVersion(), c.minVersion) << c.barcode;
        EXPECT_EQ(barcode->HRI(), c.hri) << c.barcode;
        EXPECT_EQ(barcode->BarcodeType(), bt_UPCA);
        EXPECT_EQ(barcode->Owner(), r.get());
    }

    // Effects, the image's name and source are not part of a receipt's message lines.
    const auto r = ReadReceipt(
        ReceiptXml(u"<LeaderLines><Logo/><Text><Value>Ol\u00E1</Value><Size>2</Size><Alignment>RIGHT</Alignment>"
                   "<Effects>bold</Effects></Text><Image><Alignment>left</Alignment><Value>x.bmp</Value>"
                   "<Source>filesystem</Source></Image></LeaderLines>"_s));
    // Logo is not read as a message line, so only Text and Image count; Text keeps Value, Size and
    // Alignment in any letter case, takes rs_lead from LeaderLines and drops Effects.
    ASSERT_EQ(r->LeaderLines().Count(), 2);
    const auto* text = dynamic_cast<const kReceiptMessageTextLine*>(r->LeaderLines()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Value(), u"Ol\u00E1"_s);
    EXPECT_EQ(text->Size(), 2);
    EXPECT_EQ(text->Alignment(), la_right);
    EXPECT_TRUE(text->Effects().IsEmpty());
    EXPECT_EQ(text->Section(), rs_lead);
    const auto* image = dynamic_cast<const kReceiptMessageImageLine*>(r->LeaderLines()[1]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Alignment(), la_left);
    // The image's Value and Source stay at their defaults, empty and is_Resource, even though both
    // were given.
    EXPECT_EQ(image->Value(), QString());
    EXPECT_EQ(image->Source(), is_Resource);

    // Alignment is required on a message line; without it the read fails naming an empty
    // alignment.
    EXPECT_EQ(ReadError(ReceiptXml(u"<TrailerMessages><Text><Value>x</Value></Text></TrailerMessages>"_s)),
              u"Alignment  is invalid"_s);
    // An unknown barcode type is reported as given, here ean.
    EXPECT_EQ(ReadError(ReceiptXml(u"<TrailerMessages><Barcode><Type>ean</Type></Barcode></TrailerMessages>"_s)),
              u"BarcodeType ean is invalid"_s);
}

// Every child of Headers becomes one entry whatever its name, in order; the empty X gives an empty
// string, so the list keeps three entries.
TEST(ReceiptReader, HeadersUnderAnyName)
{
    const auto r = ReadReceipt(ReceiptXml(u"<Headers><HeaderLine>One</HeaderLine><Line>Two</Line><X/></Headers>"_s));
    EXPECT_EQ(r->Headers(), QStringList({u"One"_s, u"Two"_s, QString()}));
}

// A non-fiscal receipt is filled by Deserialize on a parsed document rather than through
// ReadReceipt; SupportSpecialChars is set before the read, and the accented title text is expected
// back unchanged.
TEST(ReceiptReader, NonFiscalReceipt)
{
    kNFReceipt nf;
    nf.SetSupportSpecialChars(true);
    nf.Deserialize(*ParseDocument(ReceiptFixture(u"nfreceipt.xml"_s)));
    EXPECT_EQ(nf.Layout(), u"NFLayout"_s);
    EXPECT_FALSE(nf.DefaultLayout());
    EXPECT_EQ(nf.StoreCode(), u"S01"_s);
    EXPECT_EQ(nf.TillCode(), u"T02"_s);
    EXPECT_EQ(nf.ReceiptNumber(), u"NF-9"_s);
    EXPECT_EQ(nf.ReceiptDateTime(), At(2024, 3, 15, 9, 30, 0, 250));
    EXPECT_EQ(nf.CountryCode(), u"PT"_s);
    EXPECT_EQ(nf.CompanyCode(), u"C01"_s);
    EXPECT_EQ(nf.CompanyTaxCode(), u"PT500000000"_s);
    EXPECT_EQ(nf.OperatorCode(), u"OP7"_s);

    ASSERT_EQ(nf.HeaderLines().Count(), 2);
    const auto* title = dynamic_cast<const kReceiptMessageTextLine*>(nf.HeaderLines()[0]);
    ASSERT_NE(title, nullptr);
    // Message lines of a non-fiscal receipt point back through NFOwner and leave Owner null, the
    // reverse of a fiscal receipt's lines.
    EXPECT_EQ(title->NFOwner(), &nf);
    EXPECT_EQ(title->Owner(), nullptr);
    EXPECT_EQ(title->Value(), u"Promo\u00E7\u00E3o TOTALE"_s);
    EXPECT_EQ(title->Section(), rs_lead);
    // Unlike a fiscal receipt's messages, a non-fiscal text line keeps its Effects.
    EXPECT_EQ(title->Effects(), (tkReceiptMessageLineEffectSet{le_bold, le_doublewidth}));
    const auto* logo = dynamic_cast<const kReceiptMessageImageLine*>(nf.HeaderLines()[1]);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Value(), u"logo.bmp"_s);
    EXPECT_EQ(logo->Source(), is_Resource);

    ASSERT_EQ(nf.Lines().Count(), 2);   // the Note is skipped
    const auto* body = dynamic_cast<const kReceiptMessageTextLine*>(nf.Lines()[0]);
    ASSERT_NE(body, nullptr);
    // The section follows the list a line sits in: HeaderLines gives rs_lead, Lines gives rs_body,
    // and FooterLines gives rs_trail.
    EXPECT_EQ(body->Section(), rs_body);
    EXPECT_EQ(body->Alignment(), la_left);
    const auto* qr = dynamic_cast<const kReceiptMessageBarcodeLine*>(nf.Lines()[1]);
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->Section(), rs_body);
    EXPECT_EQ(qr->BarcodeType(), bt_QRCODE);
    EXPECT_EQ(qr->QRCOdeMinVersion(), 4);
    EXPECT_TRUE(qr->HRI());

    ASSERT_EQ(nf.FooterLines().Count(), 1);
    const auto* footer = dynamic_cast<const kReceiptMessageImageLine*>(nf.FooterLines()[0]);
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->Section(), rs_trail);
    // The image's Value is kept here, unlike in a fiscal receipt's message lines.
    EXPECT_EQ(footer->Value(), u"/srv/img/footer.png"_s);
    EXPECT_EQ(footer->Source(), is_FileSystem);   // no Source given
    EXPECT_EQ(footer->Alignment(), la_right);
}

// An NFReceipt must be a direct child of the document root; a root NFReceipt or one nested deeper
// is reported as not found.
TEST(ReceiptReader, NonFiscalReceiptDefaultsAndErrors)
{
    kNFReceipt nf;
    // An empty Layout gives the default layout, as on fiscal receipts, and missing line lists
    // leave all three lists empty.
    nf.Deserialize(*ParseDocument(u"<P><NFReceipt><Layout/></NFReceipt></P>"_s));
    EXPECT_EQ(nf.Layout(), u"DocumentLayout"_s);
    EXPECT_TRUE(nf.DefaultLayout());
    EXPECT_EQ(nf.HeaderLines().Count() + nf.Lines().Count() + nf.FooterLines().Count(), 0);

    auto error = [](const char* aXml) {
        return ErrorOf([&] { kNFReceipt().Deserialize(*ParseDocument(QString::fromLatin1(aXml))); });
    };
    EXPECT_EQ(error("<NFReceipt><Layout/></NFReceipt>"), u"NFReceipt node not found"_s);
    EXPECT_EQ(error("<P><X><NFReceipt/></X></P>"), u"NFReceipt node not found"_s);
    // Effects is a comma-separated list; bold is accepted, and the item after the comma is
    // reported with its leading space kept, so the message shows two spaces before italic.
    EXPECT_EQ(error("<P><NFReceipt><Lines><Text><Alignment>left</Alignment><Effects>bold, italic</Effects>"
                    "</Text></Lines></NFReceipt></P>"),
              u"Effect  italic is invalid"_s);
    // An unknown image Source fails, while an absent one gives is_FileSystem, as the footer in the
    // previous test shows.
    EXPECT_EQ(error("<P><NFReceipt><Lines><Image><Alignment>left</Alignment><Source>web</Source></Image>"
                    "</Lines></NFReceipt></P>"),
              u"Image Source web is invalid"_s);
}
