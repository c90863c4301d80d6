// Reading typed values from child elements, and building elements.
#include "ReceiptTestSupport.h"

#include "uTK_Base.h"
#include "uTkReceipt_Parser.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The element <P> holding the given children.
struct Parent
{
    // The document is held by a unique_ptr so that the xml_node handles Node returns, which point
    // into it, stay valid as long as the Parent does.
    explicit Parent(const QString& aChildren) : fDocument(ParseDocument(u"<P>"_s + aChildren + u"</P>"_s)) {}
    pugi::xml_node Node() const { return fDocument->document_element(); }
    std::unique_ptr<pugi::xml_document> fDocument;
};

}

TEST(ReceiptNodes, MissingAndEmptyElements)
{
    using U = krptUtil;
    // E has no text, S keeps its padding, and C holds its text as CDATA.
    const Parent p(u"<E/><S>  padded  </S><C><![CDATA[<raw>]]></C>"_s);
    // A missing child and an empty one read alike: an empty string, a zero Currency, 0 and a
    // default TDateTime.
    EXPECT_EQ(U::GetNodeValueAsString(p.Node(), "Missing"), QString());
    EXPECT_EQ(U::GetNodeValueAsString(p.Node(), "E"), QString());
    EXPECT_EQ(U::GetNodeValueAsString(p.Node(), "S"), u"  padded  "_s);
    EXPECT_EQ(U::GetNodeValueAsString(p.Node(), "C"), u"<raw>"_s);
    EXPECT_EQ(U::GetNodeValueAsCurrency(p.Node(), "Missing"), Currency());
    EXPECT_EQ(U::GetNodeValueAsCurrency(p.Node(), "E"), Currency());
    EXPECT_EQ(U::GetNodeValueAsInteger(p.Node(), "Missing"), 0);
    EXPECT_EQ(U::GetNodeValueAsInteger(p.Node(), "E"), 0);
    EXPECT_EQ(U::GetNodeValueAsDateTime(p.Node(), "Missing"), TDateTime());
    EXPECT_EQ(U::TryGetNodeValueAsDateTime(p.Node(), "E"), TDateTime());
    // The boolean reader returns the given default only for a missing node; an empty <F/> is an
    // error, as the failure cases show.
    EXPECT_TRUE(U::GetNodeValueAsBoolean(p.Node(), "Missing", true));
    EXPECT_FALSE(U::GetNodeValueAsBoolean(p.Node(), "Missing", false));
    EXPECT_TRUE(U::HasNode(p.Node(), "E"));
    // Element names match with case.
    EXPECT_FALSE(U::HasNode(p.Node(), "e"));
}

TEST(ReceiptNodes, TheFirstChildOfTheExactNameCounts)
{
    const Parent p(u"<v>lower</v><V>first</V><V>second</V>"_s);
    // The child named v is skipped because names match with case, and of the two V children the
    // first is read.
    EXPECT_EQ(krptUtil::GetNodeValueAsString(p.Node(), "V"), u"first"_s);
}

TEST(ReceiptNodes, MoneyIsReadExactly)
{
    struct Case
    {
        const char* text;
        const char* value;
    };
    // Values keep at most four decimals: 1.23456 rounds up to 1.2346, while the tie 1.23445 goes
    // to the even 1.2344. The long last value must come through digit for digit.
    const Case cases[] = {
        {"0", "0"},
        {"12.345", "12.345"},
        {"1.23456", "1.2346"},
        {"1.23445", "1.2344"},
        {"0.1", "0.1"},
        {"-4.5", "-4.5"},
        {"922337203685477.5807", "922337203685477.5807"},
    };
    for (const Case& c : cases) {
        const Parent p(u"<M>%1</M>"_s.arg(QLatin1String(c.text)));
        EXPECT_EQ(krptUtil::GetNodeValueAsCurrency(p.Node(), "M"), Money(c.value)) << c.text;
    }
}

TEST(ReceiptNodes, FlagsAndIntegers)
{
    // True in any letter case and any non-zero number, 0.5 included, read as true; false, 0, 0.00
    // and -0 read as false.
    for (const char* text : {"true", "TRUE", "True", "1", "-1", "0.5"})
        EXPECT_TRUE(krptUtil::GetNodeValueAsBoolean(Parent(u"<F>%1</F>"_s.arg(QLatin1String(text))).Node(), "F", false))
            << text;
    for (const char* text : {"false", "FALSE", "0", "0.00", "-0"})
        EXPECT_FALSE(krptUtil::GetNodeValueAsBoolean(Parent(u"<F>%1</F>"_s.arg(QLatin1String(text))).Node(), "F", true))
            << text;
    // Texts up to 40 characters and longer or non-ASCII ones are converted by different paths.
    for (qsizetype padding : {36, 37, 60}) {
        const QString text = QString(padding, u' ') + u"true"_s;
        EXPECT_TRUE(krptUtil::GetNodeValueAsBoolean(Parent(u"<F>%1</F>"_s.arg(text)).Node(), "F", false)) << padding;
    }
    EXPECT_EQ(krptUtil::GetNodeValueAsInteger(Parent(u"<I>-42</I>"_s).Node(), "I"), -42);
    // 2147483647 is the largest value that reads; 2147483648 is refused below.
    EXPECT_EQ(krptUtil::GetNodeValueAsInteger(Parent(u"<I>2147483647</I>"_s).Node(), "I"), 2147483647);
}

TEST(ReceiptNodes, DateTimesWithAndWithoutMilliseconds)
{
    const Parent p(u"<A>2024-03-15T18:45:12</A><B>2024-03-15T18:45:12.345</B>"_s);
    // The fraction of a second is optional, and without it the milliseconds are 0.
    EXPECT_EQ(krptUtil::GetNodeValueAsDateTime(p.Node(), "A"), TDateTime::EncodeDateTime(2024, 3, 15, 18, 45, 12, 0));
    EXPECT_EQ(krptUtil::GetNodeValueAsDateTime(p.Node(), "B"), TDateTime::EncodeDateTime(2024, 3, 15, 18, 45, 12, 345));
}

TEST(ReceiptNodes, ConversionErrorsNameTheNodeAndTheCause)
{
    using U = krptUtil;
    struct Case
    {
        const char* children;
        std::function<void(pugi::xml_node)> read;
        const char* message;
    };
    // Each message is "Error in processing node <name> as <type>." followed by CRLF and the cause.
    // A currency with a comma, too many digits or a euro sign fails. An integer must have no
    // fraction. A datetime needs a valid date and a time. A value with a child element inside it
    // fails for string and currency alike.
    const Case cases[] = {
        {"<M>abc</M>", [](auto n) { U::GetNodeValueAsCurrency(n, "M"); },
         "Error in processing node M as currency.\r\n'abc' is not a valid floating point value"},
        {"<M>1,5</M>", [](auto n) { U::GetNodeValueAsCurrency(n, "M"); },
         "Error in processing node M as currency.\r\n'1,5' is not a valid floating point value"},
        {"<M>99999999999999999999.99999</M>", [](auto n) { U::GetNodeValueAsCurrency(n, "M"); },
         "Error in processing node M as currency.\r\n'99999999999999999999.99999' is not a valid floating point value"},
        {"<F/>", [](auto n) { U::GetNodeValueAsBoolean(n, "F", true); },
         "Error in processing node F as boolean.\r\n'' is not a valid boolean value"},
        {"<F>yes</F>", [](auto n) { U::GetNodeValueAsBoolean(n, "F", true); },
         "Error in processing node F as boolean.\r\n'yes' is not a valid boolean value"},
        {"<I>1.5</I>", [](auto n) { U::GetNodeValueAsInteger(n, "I"); },
         "Error in processing node I as integer.\r\n'1.5' is not a valid integer value"},
        {"<I>2147483648</I>", [](auto n) { U::GetNodeValueAsInteger(n, "I"); },
         "Error in processing node I as integer.\r\n'2147483648' is not a valid integer value"},
        {"<M>1€</M>", [](auto n) { U::GetNodeValueAsCurrency(n, "M"); },
         "Error in processing node M as currency.\r\n'1€' is not a valid floating point value"},
        {"<D>2024-03-15</D>", [](auto n) { U::GetNodeValueAsDateTime(n, "D"); },
         "Error in processing node D as datetime.\r\nDateTime Format invalid: [2024-03-15]"},
        {"<D/>", [](auto n) { U::GetNodeValueAsDateTime(n, "D"); },
         "Error in processing node D as datetime.\r\nDateTime Format invalid: []"},
        {"<D>2024-02-30T00:00:00</D>", [](auto n) { U::GetNodeValueAsDateTime(n, "D"); },
         "Error in processing node D as datetime.\r\nDateTime Format invalid: [2024-02-30T00:00:00]"},
        {"<S>a<b/>c</S>", [](auto n) { U::GetNodeValueAsString(n, "S"); },
         "Error in processing node S as string.\r\nElement \"S\" does not contain a single text node"},
        {"<M><x>1</x></M>", [](auto n) { U::GetNodeValueAsCurrency(n, "M"); },
         "Error in processing node M as currency.\r\nElement \"M\" does not contain a single text node"},
    };
    // fromUtf8 is needed because one case holds a euro sign.
    for (const Case& c : cases) {
        const Parent p(QString::fromUtf8(c.children));
        EXPECT_EQ(ErrorOf([&] { c.read(p.Node()); }), QString::fromUtf8(c.message)) << c.children;
    }
    // TryGetNodeValueAsDateTime returns a default TDateTime where GetNodeValueAsDateTime would
    // throw.
    EXPECT_EQ(U::TryGetNodeValueAsDateTime(Parent(u"<D>garbage</D>"_s).Node(), "D"), TDateTime());
}

TEST(ReceiptNodes, AttributesAndAddedNodes)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("Root");
    // Assigning to the attribute returned by append_attribute sets its value.
    root.append_attribute("version") = "2";
    EXPECT_EQ(krptUtil::GetAttributeValueAsString(root, "version"), u"2"_s);
    EXPECT_EQ(krptUtil::GetAttributeValueAsString(root, "missing"), QString());

    // AddNode appends a child holding the text and returns it; & and < are escaped by the library
    // and read back as written.
    pugi::xml_node added = krptUtil::AddNode(root, "Name", u"Caf\u00E9 & <Bar>"_s);
    // An empty value leaves the new element without a text child.
    krptUtil::AddNode(root, "Empty", QString());
    EXPECT_EQ(added, root.first_child());
    EXPECT_EQ(krptUtil::GetNodeValueAsString(root, "Name"), u"Caf\u00E9 & <Bar>"_s);
    EXPECT_FALSE(root.child("Empty").first_child());
    EXPECT_EQ(root.last_child(), root.child("Empty"));
}

TEST(ReceiptNodes, ParsingDropsWhitespaceBetweenElementsAndReportsBadText)
{
    // Whitespace-only text between elements is dropped, so B is A's first child and C is empty,
    // but text inside an element keeps its spaces.
    const auto document = ParseDocument(u"<?xml version=\"1.0\"?>\n<A>\n  <B> x </B>\n  <C>\n  </C>\n</A>"_s);
    const pugi::xml_node a = document->document_element();
    EXPECT_EQ(a.first_child(), a.child("B"));
    EXPECT_EQ(krptUtil::GetNodeValueAsString(a, "B"), u" x "_s);
    EXPECT_FALSE(a.child("C").first_child());

    pugi::xml_document bad;
    // The message gives the library's description and a character offset; offset 8 of <A><B></A>
    // is the A of the closing tag that does not match B.
    EXPECT_EQ(ErrorOf([&] { krptUtil::ParseXml(u"<A><B></A>"_s, bad); }),
              u"Invalid XML document: Start-end tags mismatch at offset 8"_s);
    EXPECT_EQ(ErrorOf([&] { krptUtil::ParseXml(QString(), bad); }),
              u"Invalid XML document: No document element found at offset 0"_s);
}

TEST(ReceiptNodes, OneParserForReceiptAfterReceipt)
{
    // The same parser handles a valid receipt, then a broken document, then another receipt.
    tkReceiptParser parser;
    kReceipt first;
    first.Deserialize(parser.Parse(ReceiptXml(u"<InvoiceNumber>FR 1</InvoiceNumber>"_s).toUtf8()));
    EXPECT_EQ(first.InvoiceNumber(), u"FR 1"_s);

    // Parse words its errors differently from ParseXml and puts the cause in brackets.
    EXPECT_EQ(ErrorOf([&] { parser.Parse("<A><B></A>"); }),
              u"Receipt XML not valid (Start-end tags mismatch at offset 8)"_s);
    // A declaration naming another encoding does not change how the stored text is read.
    kReceipt second;
    // Parse takes UTF-8 bytes and reads them as UTF-8 despite the declaration, so São João comes
    // through intact.
    second.Deserialize(parser.Parse((u"<?xml version=\"1.0\" encoding=\"windows-1252\"?>"_s
                                     + ReceiptXml(u"<CustomerCity>S\u00E3o Jo\u00E3o</CustomerCity>"_s))
                                        .toUtf8()));
    EXPECT_EQ(second.CustomerCity(), u"S\u00E3o Jo\u00E3o"_s);
    // Nothing from the first receipt's document reaches the second result.
    EXPECT_TRUE(second.InvoiceNumber().isEmpty());
}
