/*
 * Turns the XML persistence form of a recordset into an in-memory cursor in one pass of Qt's
 * stream reader. Before parsing, a raw scan of the text refuses any element with more attributes
 * than the column bound. The reader collects column definitions until the first row, then sorts
 * and indexes them once. Each row then becomes one typed cell per column, converted by the
 * column's kind, with a typed Null where the attribute is absent. The rows, columns and cells are
 * checked against the bounds before each row is stored, so an oversized answer is refused before
 * its cells are added.
 */
#include "PersistedRecordset.h"

#include "Currency.h"
#include "DbValues.h"
#include "Exception.h"
#include "TDateTime.h"

#include <QLocale>
#include <QMultiHash>
#include <QRegularExpression>
#include <QUuid>
#include <QXmlStreamReader>
#include <algorithm>
#include <utility>

namespace {

// These are namespace URIs compared as exact strings against each element's namespace; a document
// using other URIs matches none of the elements and ends up with no schema.
const QString kSchemaNs = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString kTypesNs = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString kRowsetNs = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString kRowNs = QStringLiteral("#RowsetSchema");

enum TKind { kText, kInteger, kBigInteger, kDecimal, kFloat, kBoolean, kDateTime, kTime, kBinary, kUuid };

struct TColumn
{
    QString fAttribute;   // the name in the rows
    QString fName;        // the field's name
    int fNumber = 0;
    QString fType;
    TKind fKind = kText;
};

// Type names are compared in lower case, but the dbtype is not. The unsigned four-byte type goes
// to the 64-bit kind because its values can exceed an int. A type that is not listed, such as
// "string", reads as text.
TKind KindOf(const QString& aType, const QString& aDbType)
{
    static const QStringList kIntegers{"i1", "i2", "i4", "int", "ui1", "ui2"};
    static const QStringList kBig{"ui4", "i8", "ui8"};
    const QString type = aType.toLower();
    if (kIntegers.contains(type))
        return kInteger;
    if (kBig.contains(type))
        return kBigInteger;
    if (type == u"number" || type.startsWith(QLatin1String("fixed.")) || aDbType.compare(u"currency") == 0)
        return kDecimal;
    if (type == u"float" || type == u"r4" || type == u"r8")
        return kFloat;
    if (type == u"boolean")
        return kBoolean;
    if (type == u"datetime" || type == u"datetime.tz" || type == u"date")
        return kDateTime;
    if (type == u"time")
        return kTime;
    if (type == u"bin.hex")
        return kBinary;
    if (type == u"uuid")
        return kUuid;
    return kText;
}

// An absent attribute still yields a typed Null, so the column's type stays known. Text and uuid
// both fall through to a Null string.
QVariant NullOf(TKind aKind)
{
    switch (aKind) {
    case kInteger: return QVariant(QMetaType::fromType<int>());
    case kBigInteger: return QVariant(QMetaType::fromType<qlonglong>());
    case kDecimal: return QVariant(QMetaType::fromType<Currency>());
    case kFloat: return QVariant(QMetaType::fromType<double>());
    case kBoolean: return QVariant(QMetaType::fromType<bool>());
    case kDateTime:
    case kTime: return QVariant(QMetaType::fromType<TDateTime>());
    case kBinary: return QVariant(QMetaType::fromType<QByteArray>());
    case kText:
    case kUuid: break;
    }
    return QVariant(QMetaType::fromType<QString>());
}

// yyyy-mm-dd[Thh:nn:ss[.fraction]][zone]; the fraction is kept to the millisecond.
std::optional<TDateTime> DateTimeValue(QString aText)
{
    // The zone is cut off, not applied, so the time stays as written.
    static const QRegularExpression kZone(QStringLiteral(R"((Z|[+-]\d\d:\d\d)$)"));
    if (aText.size() > 10)
        aText.remove(kZone);
    // The fraction is padded or cut to three digits: ".5" becomes ".500" and ".1234567" becomes
    // ".123".
    const qsizetype dot = aText.indexOf(u'.');
    if (dot >= 0)
        aText = aText.left(dot + 1) + aText.mid(dot + 1, 3).leftJustified(3, u'0');
    return DbValues::ParseIsoDateTime(aText);
}

// Money keeps four decimals; a value that needs more stays exact as its decimal text.
bool FitsMoney(const QString& aText)
{
    // Only digits past the fourth decimal are checked: "12.34560" leaves "0" and fits, while
    // "1.23456" leaves "6" and stays text.
    const qsizetype dot = aText.indexOf(u'.');
    const QString beyond = dot < 0 ? QString() : aText.mid(dot + 5);
    return beyond.count(u'0') == beyond.size();
}

std::optional<QVariant> Converted(const TColumn& aColumn, const QString& aText)
{
    bool ok = false;
    switch (aColumn.fKind) {
    case kText: return QVariant(aText);
    case kInteger: {
        const int value = aText.toInt(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    case kBigInteger: {
        const qlonglong value = aText.toLongLong(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    case kDecimal: {
        // Plain decimal text only, so "1e5" or "1,5" is refused even where TryParse might accept
        // it.
        static const QRegularExpression kDecimalText(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)$)"));
        if (!kDecimalText.match(aText).hasMatch())
            return std::nullopt;
        const std::optional<Currency> money = Currency::TryParse(aText);
        if (!money)
            return std::nullopt;
        return FitsMoney(aText) ? QVariant::fromValue(*money) : QVariant(aText);
    }
    case kFloat: {
        const double value = QLocale::c().toDouble(aText, &ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    case kBoolean: {
        const QString t = aText.toLower();
        // Both "1" and "-1" read as true.
        if (t == u"true" || t == u"1" || t == u"-1")
            return QVariant(true);
        if (t == u"false" || t == u"0")
            return QVariant(false);
        return std::nullopt;
    }
    case kDateTime: {
        const auto value = DateTimeValue(aText);
        return value ? std::optional<QVariant>(QVariant::fromValue(*value)) : std::nullopt;
    }
    case kTime: {
        // A time alone is read as a date-time on the fixed day prefixed here.
        const auto value = DateTimeValue(QStringLiteral("1899-12-30T") + aText);
        return value ? std::optional<QVariant>(QVariant::fromValue(*value)) : std::nullopt;
    }
    case kBinary: {
        // An even count of hex digits is required. An empty value matches and gives an empty byte
        // array, not a Null.
        static const QRegularExpression kHex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        if (!kHex.match(aText).hasMatch())
            return std::nullopt;
        return QVariant(QByteArray::fromHex(aText.toLatin1()));
    }
    case kUuid:
        // QUuid gives a null uuid for bad text, and the all-zero uuid parses to null as well, so
        // that spelling is accepted explicitly. The value is kept as the original text.
        if (QUuid::fromString(aText).isNull() && aText != u"{00000000-0000-0000-0000-000000000000}")
            return std::nullopt;
        return QVariant(aText);
    }
    return std::nullopt;
}

[[noreturn]] void Refuse(const QString& aMessage)
{
    throw Exception(aMessage);
}

// Qt's reader compares each attribute of an element with those before it, at a cost of n squared
// for n attributes before we see any, so no element may have more attributes than a row may have
// columns. Each attribute is an '=' before a quote, and a start tag lies whole between its '<' and
// the next (a value holds no '<'): counting those between two '<' bounds every element.
void CheckAttributesPerElement(QStringView aXml, int aLimit)
{
    // For example, <z:row a='1' b = "2"/> counts two. An '=' inside a value that is followed by a
    // quote also counts, so the scan can only overestimate.
    int count = 0;
    for (qsizetype i = 0; i < aXml.size(); ++i) {
        if (aXml[i] == u'<') {
            count = 0;
        } else if (aXml[i] == u'=') {
            qsizetype next = i + 1;
            while (next < aXml.size() && aXml[next].isSpace())
                ++next;
            if (next < aXml.size() && (aXml[next] == u'\'' || aXml[next] == u'"') && ++count > aLimit)
                Refuse(QStringLiteral("An element of the recordset has more than %1 attributes").arg(aLimit));
        }
    }
}

class TReader
{
public:
    TReader(const QString& aXml, const TRecordsetBounds& aBounds) : fText(aXml), fXml(aXml), fBounds(aBounds) {}

    std::unique_ptr<TDbCursor> Read()
    {
        CheckAttributesPerElement(fText, fBounds.fColumns);
        // This is the depth of open ElementType elements: a second one opening inside the first
        // marks a shaped recordset.
        int elementTypes = 0;
        while (!fXml.atEnd()) {
            if (fXml.readNext() == QXmlStreamReader::EndElement && Is(kSchemaNs, u"ElementType"))
                --elementTypes;
            if (!fXml.isStartElement())
                continue;
            if (Is(kSchemaNs, u"ElementType")) {
                if (++elementTypes > 1)
                    Refuse(QStringLiteral("Hierarchical (shaped) recordsets are not supported"));
            } else if (Is(kSchemaNs, u"AttributeType")) {
                ReadColumn();
            } else if (Is(kRowNs, u"row")) {
                ReadRow();
            }
        }
        if (fXml.hasError())
            Refuse(
                QStringLiteral("Invalid recordset XML at line %1: %2").arg(fXml.lineNumber()).arg(fXml.errorString()));
        if (fColumns.empty())
            Refuse(QStringLiteral("The recordset has no schema"));
        // With no rows, the columns still have to be put in number order for the field names.
        if (!fRowsSeen)
            IndexColumns();
        QStringList names;
        for (const TColumn& column : fColumns)
            names << column.fName;
        return std::make_unique<TDbMemoryCursor>(names, std::move(fCells));
    }

private:
    bool Is(const QString& aNamespace, QStringView aName) const
    {
        return fXml.namespaceUri() == aNamespace && fXml.name() == aName;
    }

    QString Attribute(const QString& aNamespace, const QString& aName) const
    {
        return fXml.attributes().value(aNamespace, aName).toString();
    }

    void ReadColumn()
    {
        if (fRowsSeen)
            Refuse(QStringLiteral("The recordset schema follows its rows"));
        if (fXml.attributes().hasAttribute(kRowsetNs, QStringLiteral("relation")))
            Refuse(QStringLiteral("Hierarchical (shaped) recordsets are not supported"));
        TColumn column;
        // The unqualified name is the attribute that holds the column in each row. rs:name, when
        // present, gives the field name shown.
        column.fAttribute = fXml.attributes().value(QStringLiteral("name")).toString();
        column.fName = Attribute(kRowsetNs, QStringLiteral("name"));
        if (column.fName.isEmpty())
            column.fName = column.fAttribute;
        // A missing number reads as 0, so such columns sort before the numbered ones.
        column.fNumber = Attribute(kRowsetNs, QStringLiteral("number")).toInt();
        column.fType = Attribute(kTypesNs, QStringLiteral("type"));
        QString dbType = Attribute(kRowsetNs, QStringLiteral("dbtype"));
        // A nested datatype replaces the type given on the element itself. Each child is skipped
        // whole, so the loop ends at the column's end tag.
        while (fXml.readNextStartElement()) {
            if (Is(kSchemaNs, u"datatype")) {
                column.fType = Attribute(kTypesNs, QStringLiteral("type"));
                dbType = Attribute(kRowsetNs, QStringLiteral("dbtype"));
            } else if (Is(kSchemaNs, u"ElementType")) {
                Refuse(QStringLiteral("Hierarchical (shaped) recordsets are not supported"));
            }
            fXml.skipCurrentElement();
        }
        if (column.fAttribute.isEmpty())
            Refuse(QStringLiteral("A column of the recordset has no name"));
        if (qsizetype(fColumns.size()) >= fBounds.fColumns)
            Refuse(QStringLiteral("The recordset has more than %1 columns").arg(fBounds.fColumns));
        column.fKind = KindOf(column.fType, dbType);
        fColumns.push_back(std::move(column));
    }

    // Once the schema is read: the columns in number order (declaration order among equal numbers),
    // and each row attribute's columns.
    void IndexColumns()
    {
        // The sort has to be stable, so columns with equal numbers keep their declaration order.
        std::stable_sort(fColumns.begin(), fColumns.end(),
                         [](const TColumn& a, const TColumn& b) { return a.fNumber < b.fNumber; });
        for (int i = 0; i < int(fColumns.size()); ++i)
            fColumnsOf.insert(fColumns[size_t(i)].fAttribute, i);
        fAttributeOf.resize(fColumns.size());
    }

    void ReadRow()
    {
        // The first row triggers the indexing once. A column declared after it is then refused by
        // ReadColumn.
        if (!std::exchange(fRowsSeen, true))
            IndexColumns();
        if (fRows >= fBounds.fRows)
            Refuse(QStringLiteral("The recordset has more than %1 rows").arg(fBounds.fRows));
        // A row adds one cell per column, so the bound is checked before any of them is pushed.
        if (qint64(fCells.size() + fColumns.size()) > fBounds.fCells)
            Refuse(QStringLiteral("The recordset has more than %1 cells").arg(fBounds.fCells));
        ++fRows;
        // Each attribute finds its columns once: asking the row for each column by name would cost
        // columns x attributes.
        const QXmlStreamAttributes attributes = fXml.attributes();
        std::fill(fAttributeOf.begin(), fAttributeOf.end(), -1);
        for (int a = 0; a < int(attributes.size()); ++a) {
            // Matching uses the qualified name, so a prefixed attribute reaches only a column
            // declared under that same prefixed name.
            const QString name = attributes[a].qualifiedName().toString();
            // Several columns may share one attribute. Each column takes the first attribute of
            // that name in the row, and a repeated attribute is ignored.
            for (auto it = fColumnsOf.constFind(name); it != fColumnsOf.cend() && it.key() == name; ++it)
                if (fAttributeOf[size_t(*it)] < 0)
                    fAttributeOf[size_t(*it)] = a;
        }
        for (size_t i = 0; i < fColumns.size(); ++i) {
            const TColumn& column = fColumns[i];
            if (fAttributeOf[i] < 0) {
                fCells.push_back(NullOf(column.fKind));
                continue;
            }
            const QString text = attributes[fAttributeOf[i]].value().toString();
            std::optional<QVariant> value = Converted(column, text);
            if (!value)
                Refuse(QStringLiteral("Column %1: '%2' is not a valid %3 value").arg(column.fName, text, column.fType));
            fCells.push_back(std::move(*value));
        }
        // This also reads to the row's end tag; any child element means nested rows and is
        // refused.
        if (fXml.readNextStartElement())
            Refuse(QStringLiteral("Hierarchical (shaped) recordsets are not supported"));
    }

    // This view points into the caller's string, which stays alive because the reader only lives
    // for the single call in ReadPersistedRecordset.
    QStringView fText;
    QXmlStreamReader fXml;
    const TRecordsetBounds fBounds;
    std::vector<TColumn> fColumns;
    QMultiHash<QString, int> fColumnsOf;   // a row attribute's columns
    std::vector<int> fAttributeOf;         // per column, its attribute in the row being read; -1 for none
    std::vector<QVariant> fCells;
    int fRows = 0;
    bool fRowsSeen = false;
};

}

std::unique_ptr<TDbCursor> ReadPersistedRecordset(const QString& aXml, const TRecordsetBounds& aBounds)
{
    return TReader(aXml, aBounds).Read();
}
