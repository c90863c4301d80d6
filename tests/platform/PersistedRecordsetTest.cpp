// Recordsets in the XML persistence form read into connectionless datasets.
#include "PersistedRecordset.h"
#include "Dataset.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The shared start of every recordset: namespace declarations, the schema and the open row element
// type. Callers append attribute types, the close of the schema and the data.
const QString kOpen = QStringLiteral(
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'>"
    "<s:ElementType name='row' content='eltOnly'>");

// A recordset of one column of the type, with one row per value (a null QString for an absent one).
QString OneColumn(const QString& aType, const QStringList& aValues)
{
    // One column named V with column number 1 and the given datatype.
    QString xml = kOpen
                  + QStringLiteral("<s:AttributeType name='V' rs:number='1'><s:datatype dt:type='%1'/>"
                                   "</s:AttributeType></s:ElementType></s:Schema><rs:data>")
                        .arg(aType);
    for (const QString& value : aValues)
        xml += value.isNull() ? QStringLiteral("<z:row/>") : QStringLiteral("<z:row V='%1'/>").arg(value);
    return xml + QStringLiteral("</rs:data></xml>");
}

// aColumns integer columns numbered from the last to the first, and aRows rows; a row of aFull
// gives column k the value k, else it is empty: every cell is a Null.
QString Grid(int aColumns, int aRows, bool aFull)
{
    QString xml = kOpen;
    // Columns are declared from the highest number down, so the reader must order them by
    // rs:number, not by declaration order.
    for (int k = aColumns; k >= 1; --k)
        xml += QStringLiteral("<s:AttributeType name='c%1' rs:number='%1'><s:datatype dt:type='i4'/>"
                              "</s:AttributeType>")
                   .arg(k);
    xml += QStringLiteral("</s:ElementType></s:Schema><rs:data>");
    QString row = QStringLiteral("<z:row");
    // Only a full row carries attributes; an empty row still counts a cell per column towards the
    // bounds.
    for (int k = 1; aFull && k <= aColumns; ++k)
        row += QStringLiteral(" c%1='%1'").arg(k);
    row += QStringLiteral("/>");
    // Reserves the whole size up front, because grids of thousands of cells are built one row
    // string at a time.
    xml.reserve(xml.size() + row.size() * aRows + 20);
    for (int i = 0; i < aRows; ++i)
        xml += row;
    return xml + QStringLiteral("</rs:data></xml>");
}

}

TEST(PersistedRecordset, ReadsTheSchemaAndRowsWithAbsentAttributesAsNull)
{
    // Amount is declared as number 2 before Code as number 1, and the second row leaves out
    // Amount.
    TDataset ds(ReadPersistedRecordset(
        kOpen
        + "<s:AttributeType name='Amount' rs:number='2' rs:nullable='true'><s:datatype dt:type='number' "
          "rs:dbtype='currency' rs:precision='19'/></s:AttributeType>"
          "<s:AttributeType name='Code' rs:number='1'><s:datatype dt:type='string' rs:dbtype='str' "
          "dt:maxLength='10'/></s:AttributeType><s:extends type='rs:rowbase'/></s:ElementType></s:Schema>"
          "<rs:data><z:row Code='A1' Amount='12.5'/><z:row Code='B2'/></rs:data></xml>"));
    EXPECT_EQ(ds.FieldNames(), QStringList({"Code", "Amount"}));   // in column number order
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("Amount").AsCurrency(), Currency::Parse(u"12.5"));
    ds.Next();
    EXPECT_EQ(ds.FieldByName("Code").AsString(), "B2");
    EXPECT_TRUE(ds.FieldByName("Amount").IsNull());
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    // A dataset read from a recordset has no connection, so Open fails.
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "Connection is not open");
}

TEST(PersistedRecordset, ValuesOfEachType)
{
    struct Case
    {
        const char* type;
        QString text;
        QVariant expected;
    };
    // Booleans take True, False, 1 or 0. A number with up to four decimals becomes Currency
    // (-0.0001 is raw -1), while longer ones stay text. A dateTime fraction is cut to milliseconds
    // (.1234567 gives 123), and an empty bin.hex is an empty QByteArray.
    const Case cases[] = {
        {"boolean", "True", true},
        {"boolean", "False", false},
        {"boolean", "1", true},
        {"boolean", "0", false},
        {"ui1", "255", 255},
        {"i8", "-9000000000", qlonglong(-9000000000LL)},
        {"number", "-0.0001", QVariant::fromValue(Currency::FromRaw(-1))},
        {"number", "1.123456789", "1.123456789"},
        {"float", "2.5E-3", 0.0025},
        {"date", "2024-02-29", QVariant::fromValue(TDateTime::EncodeDate(2024, 2, 29))},
        {"dateTime", "2024-02-29T23:59:58.1234567",
         QVariant::fromValue(TDateTime::EncodeDateTime(2024, 2, 29, 23, 59, 58, 123))},
        {"time", "14:05:09", QVariant::fromValue(TDateTime::EncodeTime(14, 5, 9, 0))},
        {"bin.hex", "", QByteArray()},
        {"char", "x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.text.toStdString());
        TDataset ds(ReadPersistedRecordset(OneColumn(c.type, {c.text})));
        ASSERT_FALSE(ds.Eof());
        EXPECT_EQ(ds.Fields(0).Value(), c.expected);
    }
}

TEST(PersistedRecordset, BadInputIsRefusedNamingWhatIsWrong)
{
    struct Case
    {
        const char* name;
        QString xml;
        const char* error;
    };
    // x1 fails although the row before it is valid, and a decimal comma is refused. An rs:relation
    // attribute marks a shaped recordset.
    const Case cases[] = {
        {"integer", OneColumn("i4", {"1", "x1"}), "Column V: 'x1' is not a valid i4 value"},
        {"boolean", OneColumn("boolean", {"yes"}), "Column V: 'yes' is not a valid boolean value"},
        {"date", OneColumn("dateTime", {"2024-02-30T00:00:00"}),
         "Column V: '2024-02-30T00:00:00' is not a valid dateTime value"},
        {"number", OneColumn("number", {"1,5"}), "Column V: '1,5' is not a valid number value"},
        {"hex", OneColumn("bin.hex", {"0g"}), "Column V: '0g' is not a valid bin.hex value"},
        {"uuid", OneColumn("uuid", {"nope"}), "Column V: 'nope' is not a valid uuid value"},
        {"malformed", kOpen + "<s:AttributeType", "Invalid recordset XML at line 1: "},
        {"no schema", "<xml/>", "The recordset has no schema"},
        {"shaped",
         kOpen
             + "<s:AttributeType name='Lines' rs:relation='010000000000'><s:ElementType name='Lines'/>"
               "</s:AttributeType></s:ElementType></s:Schema><rs:data/></xml>",
         "Hierarchical (shaped) recordsets are not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are compared by prefix because the malformed case ends with the parser's own
        // text; ErrorOf runs again only to show a failing message.
        EXPECT_TRUE(ErrorOf([&] { ReadPersistedRecordset(c.xml); }).startsWith(c.error))
            << ErrorOf([&] { ReadPersistedRecordset(c.xml); }).toStdString();
    }
}

TEST(PersistedRecordset, AnAnswerPastItsBoundsIsRefused)
{
    const TRecordsetBounds defaults;
    // The cases below read these as 8 columns, 5 rows and 20 cells.
    const TRecordsetBounds small{8, 5, 20};
    QString junk = QStringLiteral("<z:row");
    // k runs from 0 to fColumns inclusive, giving one attribute more than the default column
    // bound, 1025.
    for (int k = 0; k <= defaults.fColumns; ++k)
        junk += QStringLiteral(" x%1=''").arg(k);
    junk += QStringLiteral("/>");
    struct Case
    {
        const char* name;
        TRecordsetBounds bounds;
        QString xml;
        const char* error;   // empty when read
    };
    // Many columns of empty rows cost columns x rows cells for a few bytes a row; the reader compares
    // each attribute of an element with those before it.
    const Case cases[] = {
        {"columns", defaults, Grid(1025, 1, false), "The recordset has more than 1024 columns"},
        {"attributes of one element", defaults, OneColumn("i4", {}).replace("</rs:data>", junk + "</rs:data>"),
         "An element of the recordset has more than 1024 attributes"},
        {"at the default bounds", defaults, Grid(1024, 2, true), ""},
        {"rows", small, Grid(1, 6, false), "The recordset has more than 5 rows"},
        {"cells", small, Grid(8, 3, false), "The recordset has more than 20 cells"},
        {"at the bounds", small, Grid(4, 5, true), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = ErrorOf([&] { ReadPersistedRecordset(c.xml, c.bounds); });
        // An empty expected error means the read must succeed, which ErrorOf reports as "(no
        // error)".
        EXPECT_EQ(error, c.error[0] ? QString(c.error) : QStringLiteral("(no error)"));
    }
}

TEST(PersistedRecordset, AWideRecordsetKeepsItsColumnsInNumberOrder)
{
    // 300 columns declared in reverse number order, each full row giving column k the value k.
    TDataset ds(ReadPersistedRecordset(Grid(300, 2, true)));
    ASSERT_EQ(ds.FieldNames().size(), 300);
    EXPECT_EQ(ds.RecordCount(), 2);
    for (; !ds.Eof(); ds.Next())
        for (int k = 1; k <= 300; ++k)
            ASSERT_EQ(ds.Fields(k - 1).Value(), QVariant(k)) << ds.FieldNames()[k - 1].toStdString();
}
