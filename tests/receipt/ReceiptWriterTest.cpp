// The receipt XML document as written.
#include "ReceiptTestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The fixture as the writer puts it: no whitespace between elements.
QString Compact(const QString& aXml)
{
    // The pattern removes whitespace only where one tag ends and the next begins, so text inside
    // an element keeps its spaces. An element holding nothing but whitespace also collapses, and
    // trimmed() then removes whitespace at both ends of the document.
    static const QRegularExpression kBetweenElements(u">\\s+<"_s);
    return QString(aXml).replace(kBetweenElements, u"><"_s).trimmed();
}

// The text of the first element named aName in a written document.
QString ElementXml(const QString& aXml, const QString& aName)
{
    // The lazy .*? stops at the first closing tag with that name, so a nested element of the same
    // name would cut the match short. The dot does not match line breaks, and when nothing
    // matches, captured() gives an empty string.
    const QRegularExpression element(u"<%1>.*?</%1>"_s.arg(aName));
    return element.match(aXml).captured();
}

}

// A default receipt writes every element, in a fixed order, even when empty: empty text as a
// self-closing tag, amounts as 0 and flags as False.
TEST(ReceiptWriter, EmptyReceiptWritesEveryElement)
{
    // Every unset date of a default receipt is written as this same text, so the expected document
    // repeats it through %1.
    const QString zero = u"1899-12-30T00:00:00"_s;
    const QString expected =
        u"<?xml version=\"1.0\" encoding=\"utf-8\"?><Receipt><Layout/><BusinessDate>%1</BusinessDate>"
        "<Type>Sale</Type><SubType/><ReceiptTypeDescription/><ExternalReference/><StoreCode/><StoreAddress/>"
        "<StoreZipCode/><StoreCity/><TillCode/><Number/><DateTime>%1</DateTime><ZReportNumber/>"
        "<DeviceSerialNumber/><InvoiceNumber/><InvoiceDateTime>%1</InvoiceDateTime><TotalAmount>0</TotalAmount>"
        "<TipAmount>0</TipAmount><CountryCode/><FiscalAreaCode/><CompanyCode/><CompanyTaxCode/><OperatorCode/>"
        "<ReceiptBarcode/><CurrencyCode/><CustomerCode/><CustomerCard/><CustomerBusinessName/><CustomerName/>"
        "<CustomerSurname/><CustomerAddress/><CustomerZIPCode/><CustomerCity/><CustomerProvince/>"
        "<CustomerCountry/><CustomerCountryDescription/><CustomerTaxCode/><CustomerFiscalCode/>"
        "<CustomerIdNumber/><CustomerDateOfBirth>%1</CustomerDateOfBirth><LotteryIdCode/>"
        "<ToBeInvoiced>False</ToBeInvoiced><SendByEmail>False</SendByEmail><EmailReference/><EmailRecipients/>"
        "<PrintReceipt>False</PrintReceipt><References><OriginalReceipt><ReceiptDateTime>%1</ReceiptDateTime>"
        "<ReceiptNumber/><DeviceSerialNumber/><ServerSerialNumber/><EJNumber/><EJClosingNumber/>"
        "<ExcludeFPCheck>False</ExcludeFPCheck><ReferenceType>OriginalReceipt</ReferenceType><InvoiceNumber/>"
        "<InvoiceDateTime>%1</InvoiceDateTime></OriginalReceipt></References><Headers/><Lines/><Taxes/>"
        "<Payments/><TrailerMessages/><LeaderLines/></Receipt>"_s.arg(zero);
    // The comparison is exact: nothing stands between elements, and the declaration names utf-8.
    EXPECT_EQ(kReceipt().Serialize(), expected);
}

TEST(ReceiptWriter, ReadAndWrittenAgainGivesTheFixture)
{
    // Every element of every line, tax, payment and message kind, read and written back unchanged.
    const QString fixture = ReceiptFixture(u"full.xml"_s);
    // The fixture is indented for reading, while the writer puts nothing between elements, so
    // Compact brings the fixture to the writer's form before the comparison.
    EXPECT_EQ(ReadReceipt(fixture)->Serialize(), Compact(fixture));
}

TEST(ReceiptWriter, LineElements)
{
    kReceipt r;
    // Each line kind is written under its own lower-case element name, here productreturn, with
    // the children of its kind in a fixed order.
    auto product = std::make_unique<kReceiptLineProductReturn>(&r);
    product->SetQuantity(Currency(2));
    // Amounts lose trailing zeros: Money("4.5") is written as 4.5 and Currency(2) as 2.
    product->SetPrice(Money("4.5"));
    product->SetAmount(Currency(9));
    // rla_Service is written as the text service.
    product->SetAttribute(rla_Service);
    r.Lines().Add(std::move(product));
    // Build is given three more strings, R, N and I. None of them reach the markupamountonsubtotal
    // element, which holds only Amount and Description.
    r.Lines().Add(kReceiptLineDiscountAmount::Build<kReceiptLineMarkupAmountOnSubTotal>(&r, u"M"_s, Money("0.3"),
                                                                                        u"R"_s, u"N"_s, u"I"_s));
    const QString xml = r.Serialize();
    EXPECT_EQ(ElementXml(xml, u"Lines"_s),
              u"<Lines><productreturn><Code/><Description/><Quantity>2</Quantity><UOM/><Department/><TaxCode/>"
              "<Price>4.5</Price><Amount>9</Amount><FreeOfCharge>False</FreeOfCharge><Attribute>service</Attribute>"
              "</productreturn><markupamountonsubtotal><Amount>0.3</Amount><Description>M</Description>"
              "</markupamountonsubtotal></Lines>"_s);
}

TEST(ReceiptWriter, MessageLinesWriteTheirOwnChildren)
{
    kReceipt r;
    auto text = std::make_unique<kReceiptMessageTextLine>(&r);
    text->SetValue(u"TOTALE \u20AC"_s);   // as stored, although the receipt prints plain ASCII
    text->SetAlignment(la_center);
    // Effects and section are set, but the expected Text element has no child for either, so
    // neither is written.
    text->SetEffects({le_bold});
    text->SetSection(rs_trail);
    text->SetSize(3);
    r.TrailerMessages().Add(std::move(text));
    auto image = std::make_unique<kReceiptMessageImageLine>(&r);
    image->SetValue(u"logo.bmp"_s);
    image->SetAlignment(la_left);
    r.TrailerMessages().Add(std::move(image));
    // A bare kReceiptMessageLine placed between the image and the barcode writes nothing, and
    // TrailerMessages ends up holding only Text and Image.
    r.TrailerMessages().Add(std::make_unique<kReceiptMessageLine>(&r));
    auto barcode = std::make_unique<kReceiptMessageBarcodeLine>(&r);
    barcode->SetValue(u"A&B"_s);
    barcode->SetBarcodeType(bt_Interleaved2Of5);
    barcode->SetAlignment(la_right);
    // A negative minimum version is written as given: -2.
    barcode->SetQRCOdeMinVersion(-2);
    r.LeaderLines().Add(std::move(barcode));

    const QString xml = r.Serialize();
    EXPECT_EQ(ElementXml(xml, u"TrailerMessages"_s),
              u"<TrailerMessages><Text><Value>TOTALE \u20AC</Value><Size>3</Size><Alignment>center</Alignment></Text>"
              "<Image><Alignment>left</Alignment></Image></TrailerMessages>"_s);
    // The barcode's & is escaped as &amp;. The unset HRI still appears as False, and the type is
    // written in lower case.
    EXPECT_EQ(ElementXml(xml, u"LeaderLines"_s),
              u"<LeaderLines><Barcode><Value>A&amp;B</Value><Type>interleaved2of5</Type><HRI>False</HRI>"
              "<QRCodeMinVersion>-2</QRCodeMinVersion></Barcode></LeaderLines>"_s);
}

TEST(ReceiptWriter, ValuesAreEscapedAndDatesLoseMilliseconds)
{
    kReceipt r;
    r.SetCustomerBusinessName(u"Silva & Filhos <Lda>"_s);
    // The 999 milliseconds are dropped, not rounded, so 23:59:59.999 stays on the 31st and is
    // written as 23:59:59.
    r.SetReceiptDateTime(TDateTime::EncodeDateTime(2024, 12, 31, 23, 59, 59, 999));
    // A negative amount keeps its sign and drops its trailing zero: -12.50 is written as -12.5.
    r.SetTotalAmount(Money("-12.5"));
    // Double quotes in element text are written unchanged. Only &, < and > are escaped, as the
    // business name shows.
    r.Headers() << u"Linha \"1\""_s;
    const QString xml = r.Serialize();
    EXPECT_TRUE(xml.contains(u"<CustomerBusinessName>Silva &amp; Filhos &lt;Lda&gt;</CustomerBusinessName>"_s));
    EXPECT_TRUE(xml.contains(u"<DateTime>2024-12-31T23:59:59</DateTime>"_s));
    EXPECT_TRUE(xml.contains(u"<TotalAmount>-12.5</TotalAmount>"_s));
    EXPECT_TRUE(xml.contains(u"<Headers><HeaderLine>Linha \"1\"</HeaderLine></Headers>"_s));
}

TEST(ReceiptWriter, ControlCharactersAreLeftOutNotWrittenAsReferences)
{
    // "&#1;" is no XML 1.0: the export's reader and every schema validator refuse the whole document.
    kReceipt r;
    // U+0001 and U+001F are removed, and the space between the two words stays, so the name reads
    // back as Ana Costa.
    r.SetCustomerBusinessName(u"Ana\u0001 Costa\u001F"_s);
    // With _s the literal keeps its embedded NUL. That NUL is removed too, so FR 1 comes back.
    r.SetInvoiceNumber(u"FR\u0000 1"_s);
    // Tab and newline are kept, but the vertical tab and U+FFFF go, so the header reads back as
    // Col, tab, A, newline, ColB.
    r.Headers() << u"Col\tA\nCol\u000BB\uFFFF"_s;
    const QString xml = r.Serialize();
    EXPECT_FALSE(xml.contains(u"&#"_s)) << xml.toStdString();
    // Below 0x20, only tab, newline and carriage return may appear anywhere in the written text.
    for (QChar c : xml)
        EXPECT_TRUE(c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') << int(c.unicode());
    // Reading the output back shows that the removed characters leave nothing in the values, not
    // even a placeholder.
    auto back = ReadReceipt(xml);
    EXPECT_EQ(back->CustomerBusinessName(), u"Ana Costa"_s);
    EXPECT_EQ(back->InvoiceNumber(), u"FR 1"_s);
    EXPECT_EQ(back->Headers().value(0), u"Col\tA\nColB"_s);
}
