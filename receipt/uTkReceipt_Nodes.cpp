// Reading values of child elements, building elements, printer text and parsing stored receipts.
#include "uTkReceipt_Xml.h"

#include "Exception.h"
#include "uTK_Base.h"
#include "uTkReceipt_Children.h"

#include <array>
#include <optional>

namespace {

// A conversion error of a node helper, named after the node and the kind of value.
[[noreturn]] void Fail(const char* aNodeName, const char* aKind, const Exception& aCause)
{
    // The cause's message follows the node name and kind on a new line. Being [[noreturn]] lets
    // ReadChild end its catch block without a return statement.
    throw Exception(QStringLiteral("Error in processing node %1 as %2.\r\n")
                        .arg(QString::fromUtf8(aNodeName), QString::fromLatin1(aKind))
                    + aCause.Message());
}

// An optional sign, digits with an optional decimal point; nullopt for anything else.
std::optional<bool> NonZeroDecimal(QStringView aText)
{
    // Skips one leading sign. Traced: "-0.00" gives false, "+1." gives true, while "", "+", "."
    // and "1.2.3" give nullopt (no digit, or a second point).
    qsizetype i = (!aText.isEmpty() && (aText[0] == u'-' || aText[0] == u'+')) ? 1 : 0;
    bool digit = false, nonZero = false, point = false;
    for (; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c >= u'0' && c <= u'9') {
            digit = true;
            nonZero = nonZero || c != u'0';
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Needs at least one digit, so a sign or point alone is rejected. nonZero is true when any
    // digit is not '0', so "0.5" gives true.
    return digit ? std::optional<bool>(nonZero) : std::nullopt;
}

// A node's text for the conversions of numbers, dates and flags: short ASCII text, which is what they
// nearly always get, widened on the stack; anything else converted as NodeValue converts it.
class tkValueText
{
public:
    // A missing text leaves fView empty, so the conversions see "" for an element with no text.
    explicit tkValueText(pugi::xml_node aNode)
    {
        const char* utf8 = kReceiptXml::NodeUtf8(aNode);
        if (!utf8)
            return;
        size_t n = 0;
        // Copies at most 40 bytes, and only while each byte is ASCII, so each byte maps to exactly
        // one UTF-16 unit.
        for (; utf8[n] && n < fInline.size() && uchar(utf8[n]) < 0x80; ++n)
            fInline[n] = char16_t(utf8[n]);
        // A nonzero byte here means the loop stopped early: either a 41st character or a byte of
        // 0x80 or more (as in "è"). In that case the whole text is decoded into fText instead.
        if (utf8[n]) {
            fText = QString::fromUtf8(utf8);
            fView = fText;
        } else {
            fView = QStringView(fInline.data(), qsizetype(n));
        }
    }
    // Copies are deleted because fView may point into this object's own fInline. A copy would keep
    // pointing at the source's array.
    tkValueText(const tkValueText&) = delete;
    tkValueText& operator=(const tkValueText&) = delete;

    QStringView View() const { return fView; }

private:
    std::array<char16_t, 40> fInline;
    QString fText;
    QStringView fView;
};

// The text is trimmed and matched case-insensitively, then tried as a number. " TRUE " gives true,
// "0.0" gives false, "2" gives true, and "yes" raises. The message quotes the untrimmed text.
bool ToBoolean(QStringView aText)
{
    const QStringView text = aText.trimmed();
    if (text.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    if (std::optional<bool> number = NonZeroDecimal(text))
        return *number;
    throw Exception(QStringLiteral("'%1' is not a valid boolean value").arg(aText));
}

int32_t ToInteger(QStringView aText)
{
    bool ok = false;
    // This is a base-10 conversion. Text that is not a number, or is out of int range such as
    // "3000000000", leaves ok false.
    const int value = aText.toInt(&ok, 10);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return value;
}

// The value of the child read by aRead; aMissing when there is no such child. Errors of the value
// or its conversion name the node.
template <class T, class F>
T ReadChild(pugi::xml_node aNode, const char* aNodeName, const char* aKind, T aMissing, F aRead)
{
    // A null node is a missing child, which gives aMissing without calling aRead.
    if (!aNode)
        return aMissing;
    // Only Exception is caught. It is rethrown through Fail so the message names the node and
    // kind.
    try {
        return aRead(aNode);
    } catch (const Exception& e) {
        Fail(aNodeName, aKind, e);
    }
}

// As ReadChild, the node's text converted by aConvert.
template <class T, class F>
T ConvertChild(pugi::xml_node aNode, const char* aNodeName, const char* aKind, T aMissing, F aConvert)
{
    // The text is read inside the wrapped call, so NodeUtf8's "single text node" error is also
    // named after the node. The view lives only for the aConvert call.
    return ReadChild(aNode, aNodeName, aKind, aMissing, [&aConvert](pugi::xml_node aChild) {
        const tkValueText text(aChild);
        return aConvert(text.View());
    });
}

// A child with no text gives the null QString from NodeValue.
QString StringOf(pugi::xml_node aNode, const char* aNodeName)
{
    return ReadChild(aNode, aNodeName, "string", QString(), kReceiptXml::NodeValue);
}

// An empty child is not the default: ToBoolean gets "", NonZeroDecimal gives nullopt, and the read
// raises. Only a missing child gives aDefaultValue.
bool BooleanOf(pugi::xml_node aNode, const char* aNodeName, bool aDefaultValue)
{
    return ConvertChild(aNode, aNodeName, "boolean", aDefaultValue, ToBoolean);
}

Currency CurrencyOf(pugi::xml_node aNode, const char* aNodeName)
{
    // Unlike booleans, an empty or text-less child reads as a default Currency rather than an
    // error.
    return ConvertChild(aNode, aNodeName, "currency", Currency(),
                        [](QStringView aText) { return aText.isEmpty() ? Currency() : Currency::Parse(aText); });
}

TDateTime DateTimeOf(pugi::xml_node aNode, const char* aNodeName)
{
    // Reads the full QString through NodeValue instead of the stack copy, so an empty element
    // passes a null QString to XmlToDateTime.
    return ReadChild(aNode, aNodeName, "datetime", TDateTime(),
                     [](pugi::xml_node aChild) { return XmlToDateTime(kReceiptXml::NodeValue(aChild)); });
}

int32_t IntegerOf(pugi::xml_node aNode, const char* aNodeName)
{
    // An empty child reads as 0, and a missing child reads as 0 too.
    return ConvertChild(aNode, aNodeName, "integer", int32_t(0),
                        [](QStringView aText) { return aText.isEmpty() ? 0 : ToInteger(aText); });
}

}

QString kReceiptXml::NodeValue(pugi::xml_node aNode)
{
    const char* utf8 = NodeUtf8(aNode);
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// A node that is not an element (text, CDATA) gives its own value. An element gives nullptr when
// it has no children. Otherwise it needs exactly one text or CDATA child, so "<A><B/></A>" or text
// plus a child element raises.
const char* kReceiptXml::NodeUtf8(pugi::xml_node aNode)
{
    if (aNode.type() != pugi::node_element)
        return aNode.value();
    const pugi::xml_node text = aNode.first_child();
    if (!text)
        return nullptr;
    if ((text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata) || text.next_sibling())
        throw Exception(QStringLiteral("Element \"%1\" does not contain a single text node").arg(NodeName(aNode)));
    return text.value();
}

// pugixml gives text and CDATA nodes empty names. These fixed names keep error messages readable,
// and give ReadLine a name to decode for non-element children.
QString kReceiptXml::NodeName(pugi::xml_node aNode)
{
    switch (aNode.type()) {
    case pugi::node_pcdata: return QStringLiteral("#text");
    case pugi::node_cdata: return QStringLiteral("#cdata-section");
    default: return QString::fromUtf8(aNode.name());
    }
}

QString krptUtil::GetNodeValueAsString(pugi::xml_node aParentNode, const char* aNodeName)
{
    // child() finds the first child with that name, so later duplicates are never read. A null
    // parent gives a null child and therefore a missing value.
    return StringOf(aParentNode.child(aNodeName), aNodeName);
}

bool krptUtil::GetNodeValueAsBoolean(pugi::xml_node aParentNode, const char* aNodeName, bool aDefaultValue)
{
    return BooleanOf(aParentNode.child(aNodeName), aNodeName, aDefaultValue);
}

Currency krptUtil::GetNodeValueAsCurrency(pugi::xml_node aParentNode, const char* aNodeName)
{
    return CurrencyOf(aParentNode.child(aNodeName), aNodeName);
}

TDateTime krptUtil::GetNodeValueAsDateTime(pugi::xml_node aParentNode, const char* aNodeName)
{
    return DateTimeOf(aParentNode.child(aNodeName), aNodeName);
}

TDateTime krptUtil::TryGetNodeValueAsDateTime(pugi::xml_node aParentNode, const char* aNodeName)
{
    // Any Exception from the read or conversion becomes a default TDateTime, the same result a
    // missing child gives.
    try {
        return GetNodeValueAsDateTime(aParentNode, aNodeName);
    } catch (const Exception&) {
        return TDateTime();
    }
}

int32_t krptUtil::GetNodeValueAsInteger(pugi::xml_node aParentNode, const char* aNodeName)
{
    return IntegerOf(aParentNode.child(aNodeName), aNodeName);
}

QString tkReceiptChildren::AsString(tkChildName aName) const
{
    // Same conversions and defaults as the krptUtil getters. Only the node comes from Node(aName)
    // instead of a lookup by name.
    return StringOf(Node(aName), aName.Name());
}

bool tkReceiptChildren::AsBoolean(tkChildName aName, bool aDefaultValue) const
{
    return BooleanOf(Node(aName), aName.Name(), aDefaultValue);
}

Currency tkReceiptChildren::AsCurrency(tkChildName aName) const
{
    return CurrencyOf(Node(aName), aName.Name());
}

TDateTime tkReceiptChildren::AsDateTime(tkChildName aName) const
{
    return DateTimeOf(Node(aName), aName.Name());
}

int32_t tkReceiptChildren::AsInteger(tkChildName aName) const
{
    return IntegerOf(Node(aName), aName.Name());
}

QString krptUtil::GetAttributeValueAsString(pugi::xml_node aNode, const char* aAttrName)
{
    // A missing attribute reads as an empty string, not an error.
    return QString::fromUtf8(aNode.attribute(aAttrName).value());
}

bool krptUtil::HasNode(pugi::xml_node aParentNode, const char* aNodeName)
{
    return bool(aParentNode.child(aNodeName));
}

pugi::xml_node krptUtil::AddNode(pugi::xml_node aParentNode, const char* aNodeName, const QString& aNodeValue)
{
    pugi::xml_node node = aParentNode.append_child(aNodeName);
    // A control character would come out as a character reference, which no XML 1.0 reader accepts.
    const QString value = XmlText(aNodeValue);
    // An empty value adds no text node. Reading the element back then gives a null string, 0 or a
    // default Currency, but a boolean read raises.
    if (!value.isEmpty())
        node.text().set(value.toUtf8().constData());
    return node;
}

// Maps the listed accented capitals and the euro sign to ASCII letters, then shortens "TOTALE",
// then blanks every remaining character outside 0x20–0x7F. Traced: "È TOTALE €" becomes "E TOT.
// E", and "è" becomes a space.
QString krptUtil::NormalizeText(const QString& aText)
{
    QString text = aText;
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0x00C0: c = u'A'; break;   // À
        case 0x00D9: c = u'U'; break;   // Ù
        case 0x00C8:
        case 0x00C9: c = u'E'; break;   // È É
        case 0x00D2:
        case 0x00D6: c = u'O'; break;   // Ò Ö
        case 0x00C7: c = u'C'; break;   // Ç
        case 0x00CC:
        case 0x00CF: c = u'I'; break;   // Ì Ï
        case 0x20AC: c = u'E'; break;   // euro sign
        default: break;
        }
    }
    // Runs after the mapping, so "TOTALE" spelt with mapped letters is shortened as well. The
    // match is case-sensitive.
    text.replace(QStringLiteral("TOTALE"), QStringLiteral("TOT."));
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7F)
            c = u' ';
    return text;
}

void krptUtil::ParseXml(const QString& aXml, pugi::xml_document& aXmlDocument)
{
    const QByteArray utf8 = aXml.toUtf8();
    // pugixml copies the buffer, so the temporary UTF-8 array can go. Forcing UTF-8 means an
    // encoding declaration in the text is not followed. The reported offset counts UTF-8 bytes,
    // not QString characters.
    const pugi::xml_parse_result result =
        aXmlDocument.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw Exception(QStringLiteral("Invalid XML document: %1 at offset %2")
                            .arg(QString::fromUtf8(result.description()))
                            .arg(result.offset));
}
