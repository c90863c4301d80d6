// The streaming writer of the audit file: the texts, layout, amounts and dates it writes.
#include "Exception.h"
#include "TestSupport.h"
#include "uSAFTPT_Controller.h"
#include "uSAFTPT_XmlWriter.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
QByteArray Written(const std::function<void(kSaftXmlWriter&)>& aWrite, tkSaftEmptyElements aEmpty = ee_SelfClosing,
                   int aDepth = 0)
{
    QByteArray bytes;
    kSaftXmlWriter writer([&bytes](QByteArrayView aBytes) { bytes += aBytes; }, aEmpty, aDepth);
    aWrite(writer);
    writer.Flush();
    EXPECT_EQ(writer.Size(), bytes.size());
    return bytes;
}
}

TEST(XmlWriter, TextsBecomeWindows1252WithTheirSpecialCharactersEscapedOrLeftOut)
{
    struct Case
    {
        QString text;
        QByteArray selfClosing;   // the line written; the expanded form differs only for empty elements
    };
    const Case cases[] = {
        {QString(), "<T/>"},
        {QStringLiteral("a&b<c>d\"e'f"), "<T>a&amp;b&lt;c&gt;d&quot;e'f</T>"},
        {QStringLiteral("x/>y"), "<T>x/&gt;y</T>"},
        {QString::fromUtf8("Pão Açúcar € Œ š Ÿ"), "<T>P\xE3o A\xE7\xFA"
                                                  "car \x80 \x8C \x9A \x9F</T>"},
        {QString::fromUtf8("Σοφία 日本"), "<T>????? ??"
                                          "</T>"},
        {QString::fromUtf8("a😀b"), "<T>a?b</T>"},                  // a surrogate pair is one character
        {QString(QChar(0xD800)) + u'x', "<T>?x</T>"},              // a lone surrogate
        {QString(QChar(0x81)) + QChar(0x9D), "<T>\x81\x9D</T>"},   // bytes the code page leaves unassigned
        {QStringLiteral("a\tb\r\nc"), "<T>a\tb\r\nc</T>"},         // tab and line ends stay
        {QStringLiteral("a") + QChar(0) + QChar(0x0B) + QChar(0x1F) + u'b', "<T>ab</T>"},
        {QString(QChar(0x01)) + QChar(0x1B), "<T/>"},   // nothing left: an empty element
        {QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xFFFD) + u'b', "<T>a?b</T>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written([&](kSaftXmlWriter& w) { w.Element("T", c.text); }), c.selfClosing + "\r\n")
            << c.text.toStdString();
        const QByteArray expanded = c.selfClosing == "<T/>" ? "<T></T>" : c.selfClosing;
        EXPECT_EQ(Written([&](kSaftXmlWriter& w) { w.Element("T", c.text); }, ee_Expanded), expanded + "\r\n");
    }
}

TEST(XmlWriter, ALongTextIsWrittenAsItsCharactersOneByOne)
{
    // The text an element holds, written alone.
    auto textOf = [](const QString& aText) {
        const QByteArray line = Written([&](kSaftXmlWriter& w) { w.Element("T", aText); });
        return line == "<T/>\r\n" ? QByteArray() : line.mid(3, line.size() - 3 - 6);
    };
    // Plain text is taken in blocks where it can be: each kind of character at every place of a block.
    const QString plain = QStringLiteral("Caneta azul 0123456789 ~!");
    const QString others = QStringLiteral("&<>\"\t\r\n") + QChar(0x01) + QChar(0x1F) + QChar(0x7F) + QChar(0x80)
                           + QChar(0xE9) + QChar(0x20AC) + QChar(0x3A3) + QChar(0xFFFE) + QChar(0xFF21);
    for (QChar other : others) {
        for (qsizetype at = 0; at <= 17; ++at) {
            const QString text = QString(plain).insert(at, other) + plain;
            QByteArray oneByOne;
            for (QChar c : text)
                oneByOne += textOf(QString(c));
            EXPECT_EQ(textOf(text), oneByOne) << "U+" << std::hex << int(other.unicode()) << " at " << std::dec << at;
        }
    }
}

TEST(XmlWriter, NestingIndentsTwoSpacesALevelAndEmptyContainersCloseThemselves)
{
    auto write = [](kSaftXmlWriter& w) {
        w.Start("SalesInvoices");
        w.Integer("NumberOfEntries", 2);
        w.Start("Invoice");
        w.Attribute("a", QStringLiteral("1 & \"2\""));
        w.Start("Line");
        w.Flag("Flag", true);
        w.End();
        w.Start("Empty");
        w.End();
        w.End();
        w.End();
    };
    EXPECT_EQ(Written(write), "<SalesInvoices>\r\n"
                              "  <NumberOfEntries>2</NumberOfEntries>\r\n"
                              "  <Invoice a=\"1 &amp; &quot;2&quot;\">\r\n"
                              "    <Line>\r\n"
                              "      <Flag>1</Flag>\r\n"
                              "    </Line>\r\n"
                              "    <Empty/>\r\n"
                              "  </Invoice>\r\n"
                              "</SalesInvoices>\r\n");
    // A part written on its own (the invoices of a spool) stands at the depth it will have in the file.
    EXPECT_EQ(Written([](kSaftXmlWriter& w) { w.Element("X", {}); }, ee_Expanded, 3), "      <X></X>\r\n");
    EXPECT_THROW(Written([](kSaftXmlWriter& w) { w.End(); }), std::logic_error);
}

TEST(XmlWriter, AmountsAndDatesAsTheControllerFormatsThem)
{
    const char* amounts[] = {"0",
                             "12",
                             "1234.5",
                             "0.005",
                             "-0.005",
                             "-0.004",
                             "2.345",
                             "-0.1234",
                             "123456789.995",
                             "-922337203685477.5807",
                             "922337203685477.5807"};
    for (const char* a : amounts) {
        const Currency value = Currency::Parse(QString::fromLatin1(a));
        for (int decimals : {0, 2, 4})
            EXPECT_EQ(Written([&](kSaftXmlWriter& w) { w.Amount("A", decimals, value); }),
                      "<A>" + kSAFTPTController::FormatAmount(decimals, value).toLatin1() + "</A>\r\n")
                << a << " with " << decimals;
    }
    const TDateTime dates[] = {
        TDateTime(),                                             // no date: the day count's own origin
        TDateTime::EncodeDateTime(2022, 1, 31, 7, 5, 9, 999),    // milliseconds are not rounded up
        TDateTime(45000.99999999),                               // rounds to the next day's midnight
        TDateTime::EncodeDateTime(1899, 12, 29, 13, 30, 0, 0),   // before the origin the time counts forward
        TDateTime(-700000.25),                                   // a year below 1000
        TDateTime::EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
        TDateTime(3e6),   // a year past 9999
    };
    for (const TDateTime& d : dates) {
        EXPECT_EQ(Written([&](kSaftXmlWriter& w) { w.Date("D", d); }),
                  Written([&](kSaftXmlWriter& w) { w.Element("D", kSAFTPTController::FormatSaftDate(d)); }))
            << d.Value();
        EXPECT_EQ(Written([&](kSaftXmlWriter& w) { w.DateTime("D", d); }),
                  Written([&](kSaftXmlWriter& w) { w.Element("D", kSAFTPTController::FormatSaftDateTime(d)); }))
            << d.Value();
    }
    // One writer through them all, each date twice and a date-time between: a repeated date is written as it
    // was, a new one anew.
    QByteArray apart;
    for (const TDateTime& d : dates)
        for (int k = 0; k < 2; ++k)
            apart += Written([&](kSaftXmlWriter& w) { w.Date("D", d); })
                     + Written([&](kSaftXmlWriter& w) { w.DateTime("T", d); });
    EXPECT_EQ(Written([&](kSaftXmlWriter& w) {
                  for (const TDateTime& d : dates)
                      for (int k = 0; k < 2; ++k) {
                          w.Date("D", d);
                          w.DateTime("T", d);
                      }
              }),
              apart);
}

TEST(XmlWriter, ASinkThatFailsStopsTheWriting)
{
    int calls = 0;
    kSaftXmlWriter writer([&](QByteArrayView) {
        ++calls;
        throw Exception(QStringLiteral("disk full"));
    });
    writer.Element("T", QStringLiteral("x"));
    EXPECT_THROW(writer.Flush(), Exception);
    EXPECT_EQ(calls, 1);
}
