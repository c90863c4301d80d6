/*
 * Exercises the database layer on an embedded SQLite file: parameter binding, the types values
 * read back with, navigation of a streamed result, error messages, transactions, and the
 * server-style statements the layer answers itself. The fixture creates an empty file in a
 * temporary folder, opens a TDbConnection on it and creates Receipts. Run executes a command and
 * returns its count, Query opens a dataset with parameters, and Error turns a thrown Exception
 * into its message. The last tests use connections of their own to check refused files, relative
 * paths and an unreachable ODBC server.
 */
#include "Dataset.h"
#include "DbCommand.h"
#include "DbConnection.h"
#include "DbValues.h"
#include "Exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A value's type, nullness and text, for comparing values of any type.
std::string Shown(const QVariant& aValue)
{
    // Byte arrays are shown as hex so every byte is visible. Two values show alike only when type
    // name, nullness and text all agree.
    const QString text = aValue.metaType() == QMetaType::fromType<QByteArray>()
                             ? QString::fromLatin1(aValue.toByteArray().toHex())
                             : aValue.toString();
    // For example, a null QString shows as "QString null " and the integer 7 as "qlonglong 7".
    return QStringLiteral("%1%2 %3")
        .arg(QLatin1String(aValue.typeName()), aValue.isNull() ? QStringLiteral(" null") : QString(), text)
        .toStdString();
}

// An embedded registry file in a directory of its own, opened through the layer.
class SqliteDataset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fFile = fDir.filePath(QStringLiteral("registry.db"));
        QFile f(fFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));   // an empty file is an empty database
        f.close();
        // As the tests below show, Data Source=sqlite with Initial Catalog naming a file opens
        // that file. The remaining fields keep the server form of the string.
        fConnection.SetConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Data Source=sqlite;Initial Catalog=%1;Persist Security Info=True;"
                           "Integrated Security=SSPI;")
                .arg(fFile));
        fConnection.Open();
        // Id is an integer primary key, so inserts that leave it out get ids in insertion order.
        // Amount has numeric affinity, which decides what type it reads back as.
        Run("create table Receipts (Id integer primary key, Number integer, Serie text, Amount numeric, "
            "ReceiptDateTime text, Note text)");
    }

    int Run(const QString& aSql, const TDbParams& aParams = {})
    {
        TDbCommand command(fConnection, aSql);
        // The count Execute returns is what the tests compare, for example 1 for a single insert.
        return command.Execute(aParams);
    }

    std::unique_ptr<TDataset> Query(const QString& aSql, const TDbParams& aParams = {})
    {
        auto ds = std::make_unique<TDataset>(fConnection);
        ds->SetSQL(aSql);
        // Parameters are given at Open, so a named parameter with no value fails here, as
        // ErrorsCarryTheDriversMessage expects.
        ds->Open(aParams);
        return ds;
    }

    QString Error(const std::function<void()>& aAction)
    {
        try {
            aAction();
        } catch (const Exception& e) {
            // Only Exception is caught; any other throw leaves the test.
            return e.Message();
        }
        // The marker text makes a missing error visible in the failure output.
        return QStringLiteral("<no error>");
    }

    void InsertReceipts(int aCount)
    {
        fConnection.BeginTrans();
        TDbCommand insert(fConnection, QStringLiteral("insert into Receipts (Number, Serie, Amount, ReceiptDateTime) "
                                                      "values (:n, :s, :a, :t)"));
        // Row i gets Number i, a raw Amount of i*12345 (row 3 gets 37035), and 2024-01-i 10:00:00
        // plus i milliseconds, so aCount must stay within January's 31 days.
        for (int i = 1; i <= aCount; ++i)
            insert.Execute(
                {{"n", i, ftInteger},
                 {"s", QStringLiteral("FR A"), ftString},
                 {"a", QVariant::fromValue(Currency::FromRaw(i * 12345)), ftCurrency},
                 {"t", QVariant::fromValue(TDateTime::EncodeDateTime(2024, 1, i, 10, 0, 0, i)), ftDateTime}});
        fConnection.CommitTrans();
    }

    QTemporaryDir fDir;
    QString fFile;
    TDbConnection fConnection;
};

}

TEST_F(SqliteDataset, ParametersCarryEveryTypeAndTypedNulls)
{
    const TDateTime when = TDateTime::EncodeDateTime(2024, 3, 31, 23, 59, 59, 999);
    EXPECT_EQ(Run("insert into Receipts (Number, Serie, Amount, ReceiptDateTime, Note) values (:n, :s, :a, :t, :note)",
                  {{"n", 7, ftInteger},
                   {"s", QString::fromUtf8("FR 'A' çã"), ftString},
                   {"a", QVariant::fromValue(Currency::Parse(u"1234567890.1234")), ftCurrency},
                   {"t", QVariant::fromValue(when), ftDateTime},
                   {"note", QVariant(), ftString}}),
              1);
    // This row has only a null Number, so it is the one the later "Serie is null" query finds.
    Run("insert into Receipts (Number) values (:n)", {{"n", QVariant(), ftInteger}});

    // The lower bound is literal text in the same ISO form date-times are stored in, so between
    // compares text. The :t bound at 23:59:59.999 includes the inserted row.
    auto ds =
        Query("select * from Receipts where Serie=:s and ReceiptDateTime between '2024-03-31T00:00:00.000' and :t "
              "order by Id",
              {{"s", QString::fromUtf8("FR 'A' çã"), ftString}, {"t", QVariant::fromValue(when), ftDateTime}});
    ASSERT_FALSE(ds->Eof());
    // Field names are matched whatever their case, as "number" and "SERIE" show.
    EXPECT_EQ(ds->FieldByName("number").AsInteger(), 7);
    EXPECT_EQ(ds->FieldByName("SERIE").AsString(), QString::fromUtf8("FR 'A' çã"));
    EXPECT_EQ(ds->FieldByName("Amount").AsCurrency(), Currency::Parse(u"1234567890.1234"));
    EXPECT_EQ(ds->FieldByName("ReceiptDateTime").AsString(), "2024-03-31T23:59:59.999");
    EXPECT_EQ(ds->FieldByName("ReceiptDateTime").AsDateTime(), when);
    // A null Note reads as null and as an empty string, yet its Value is a valid typed variant,
    // not an invalid QVariant.
    EXPECT_TRUE(ds->FieldByName("Note").IsNull());
    EXPECT_EQ(ds->FieldByName("Note").AsString(), "");
    EXPECT_TRUE(ds->FieldByName("Note").Value().isValid());

    auto nulls = Query("select Number, Serie, ReceiptDateTime from Receipts where Serie is null");
    ASSERT_EQ(nulls->RecordCount(), 1);
    EXPECT_TRUE(nulls->FieldByName("Number").IsNull());
    // Nulls read as the readers' zero values: 0, the empty string, a zero date-time and a default
    // Currency.
    EXPECT_EQ(nulls->FieldByName("Number").AsInteger(), 0);
    EXPECT_EQ(nulls->FieldByName("Serie").AsString(), "");
    EXPECT_TRUE(nulls->FieldByName("ReceiptDateTime").AsDateTime().IsZero());
    EXPECT_EQ(nulls->FieldByName("Number").AsCurrency(), Currency());
}

// Every reader converts from these: what each stored value reads as, with its type, and the null's type.
TEST_F(SqliteDataset, ValuesReadWithTheTypesTheyAreStoredIn)
{
    const TDateTime when = TDateTime::EncodeDateTime(2024, 2, 29, 8, 5, 3, 7);
    Run("insert into Receipts (Number, Serie, Amount, ReceiptDateTime, Note) values (:n, :s, :a, :t, :note)",
        {{"n", 7, ftInteger},
         {"s", QString::fromUtf8("FR çã \xF0\x9F\x98\x80"), ftString},
         {"a", QVariant::fromValue(Currency::Parse(u"-12.3456")), ftCurrency},
         {"t", QVariant::fromValue(when), ftDateTime},
         {"note", QVariant(), ftString}});
    // Every null reads as a null of QString type, whatever the column's type, as the Note and
    // cast(null as integer) cases show.
    const QVariant nullValue(QMetaType::fromType<QString>());
    const struct
    {
        const char* expression;
        QVariant value;
    } cases[] = {
        {"Number", qlonglong(7)},
        {"Serie", QString::fromUtf8("FR çã \xF0\x9F\x98\x80")},
        {"Amount", -12.3456},   // numeric affinity keeps money as a real
        {"Amount || ''", QStringLiteral("-12.3456")},
        {"ReceiptDateTime", QStringLiteral("2024-02-29T08:05:03.007")},
        {"Note", nullValue},
        {"cast(null as integer)", nullValue},
        {"''", QStringLiteral("")},
        {"9223372036854775807", std::numeric_limits<qlonglong>::max()},
        {"0.1 + 0.2", 0.1 + 0.2},
        {"x'00ff41'", QByteArray::fromHex("00ff41")},
        {"x''", QByteArray("")},
        // Text that is no UTF-8 (written by some other program) reads with replacement characters.
        {"cast(x'41ff42' as text)", QStringLiteral("A\uFFFDB")},
        {"cast(x'efbfbf' as text)", QStringLiteral("\uFFFD")},
    };
    for (const auto& c : cases) {
        // Each expression is read from the single Receipts row as column v.
        auto ds = Query(QStringLiteral("select %1 as v from Receipts").arg(QLatin1String(c.expression)));
        const TField field = ds->Fields(0);
        // The bytes are the text's, whichever is read first.
        const QByteArray utf8 = field.AsUtf8();
        const QVariant v = field.Value();
        EXPECT_EQ(Shown(v), Shown(c.value)) << c.expression;
        EXPECT_EQ(v, c.value) << c.expression;
        EXPECT_EQ(utf8, field.AsString().toUtf8()) << c.expression;
        // A second AsUtf8 after Value and AsString gives the same bytes, so no read changes what a
        // later one returns.
        EXPECT_EQ(field.AsUtf8(), utf8) << c.expression;
    }
}

TEST_F(SqliteDataset, TextReadsAsItsUtf8Bytes)
{
    Run("insert into Receipts (Serie) values (:s)",
        {{"s", QString::fromUtf8("<a>çã € \xF0\x9F\x98\x80</a>"), ftString}});
    auto ds = Query("select Serie, Note, Number from Receipts");
    EXPECT_EQ(ds->FieldByName("Serie").AsUtf8(), QByteArray("<a>\xC3\xA7\xC3\xA3 \xE2\x82\xAC \xF0\x9F\x98\x80</a>"));
    // Null text and a null integer both read as an empty byte array.
    EXPECT_EQ(ds->FieldByName("Note").AsUtf8(), QByteArray());
    EXPECT_EQ(ds->FieldByName("Number").AsUtf8(), QByteArray());
    // Next from the only row reaches EOF, where any field read raises the message below.
    ds->Next();
    EXPECT_EQ(Error([&] { ds->FieldByName("Serie").AsUtf8(); }),
              "Either BOF or EOF is True, or the current record has been deleted");
}

// How a query's parameters reach the database: the type SQLite sees and the value it holds.
TEST_F(SqliteDataset, QueryParametersBindWithTheirTypes)
{
    // Each case binds one parameter that the query names twice. Both uses get the value, and
    // typeof reports the storage class SQLite received.
    const struct
    {
        TDbParam param;
        const char* type;
        QVariant value;
    } cases[] = {
        {{"p", 42, ftInteger}, "integer", qlonglong(42)},
        {{"p", qlonglong(-9000000000), ftLargeint}, "integer", qlonglong(-9000000000)},
        {{"p", 4000000000u, ftLargeint}, "integer", qlonglong(4000000000)},
        {{"p", true, ftBoolean}, "integer", qlonglong(1)},
        {{"p", 2.5, ftFloat}, "real", 2.5},
        {{"p", QString::fromUtf8("çã \xF0\x9F\x98\x80"), ftString}, "text", QString::fromUtf8("çã \xF0\x9F\x98\x80")},
        {{"p", QStringLiteral(""), ftString}, "text", QStringLiteral("")},
        {{"p", QByteArray("\x01\x02", 2), ftUnknown}, "blob", QByteArray("\x01\x02", 2)},
        {{"p", QVariant::fromValue(Currency::Parse(u"1.23")), ftCurrency}, "text", QStringLiteral("1.23")},
        {{"p", QVariant::fromValue(TDateTime::EncodeDateTime(2024, 12, 31, 23, 59, 59, 999)), ftDateTime},
         "text",
         QStringLiteral("2024-12-31T23:59:59.999")},
        {{"p", QDate(2024, 1, 2), ftDate}, "text", QStringLiteral("2024-01-02T00:00:00.000")},
        {{"p", QString(), ftString}, "null", QVariant(QMetaType::fromType<QString>())},
        {{"p", QByteArray(), ftUnknown}, "null", QVariant(QMetaType::fromType<QString>())},
        {{"p", QVariant(), ftInteger}, "null", QVariant(QMetaType::fromType<QString>())},
        {{"p", QVariant(), ftDateTime}, "null", QVariant(QMetaType::fromType<QString>())},
    };
    for (const auto& c : cases) {
        auto ds = Query("select typeof(:p) as t, :p as v", {c.param});
        // The cases have no names, so failures are labelled with the bound value's type name.
        EXPECT_EQ(ds->FieldByName("t").AsString(), QLatin1String(c.type)) << c.param.value.typeName();
        EXPECT_EQ(Shown(ds->FieldByName("v").Value()), Shown(c.value)) << c.param.value.typeName();
    }
}

TEST_F(SqliteDataset, NavigatesAndCountsAStreamedResult)
{
    InsertReceipts(5);
    // Of the Numbers 1 to 5, "> 1" leaves 2 to 5.
    auto ds = Query("select Number from Receipts where Number > :min order by Number", {{"min", 1, ftInteger}});
    EXPECT_EQ(ds->RecordCount(), 4);   // known before the rows are read
    QList<int> seen;
    for (; !ds->Eof(); ds->Next())
        seen << ds->FieldByName("Number").AsInteger();
    EXPECT_EQ(seen, (QList<int>{2, 3, 4, 5}));
    EXPECT_EQ(ds->RecordCount(), 4);
    // After the loop the dataset stands past the last row, where reading a field throws. First
    // then returns to record 1, whose Number is 2, since RecNo counts from 1.
    EXPECT_THROW(ds->FieldByName("Number").AsInteger(), Exception);
    ds->First();
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(ds->FieldByName("Number").AsInteger(), 2);

    auto empty = Query("select * from Receipts where Number > 99");
    EXPECT_TRUE(empty->Eof());
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->RecordCount(), 0);
    // An empty result still reports the table's six columns.
    EXPECT_EQ(empty->FieldCount(), 6);
}

TEST_F(SqliteDataset, SetRecNoStandsOnARecordForwardAndBack)
{
    InsertReceipts(5);
    auto ds = Query("select Number from Receipts order by Number");
    const auto number = [&] { return ds->FieldByName("Number").AsInteger(); };
    ds->SetRecNo(4);
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(number(), 4);
    ds->SetRecNo(2);   // back: the streamed result is read again
    EXPECT_EQ(number(), 2);
    ds->SetRecNo(5);
    EXPECT_EQ(number(), 5);
    // 0, one past the last record (6) and a negative number each raise "Record n not found" and
    // leave the dataset on record 5.
    for (int outside : {0, 6, -1}) {
        EXPECT_EQ(Error([&] { ds->SetRecNo(outside); }), QStringLiteral("Record %1 not found").arg(outside));
        EXPECT_EQ(number(), 5) << "stays put after " << outside;
    }
    ds->Next();   // past the end, then back into the rows
    ASSERT_TRUE(ds->Eof());
    // SetRecNo still reaches a row after the dataset has passed its end.
    ds->SetRecNo(3);
    EXPECT_EQ(number(), 3);
}

TEST_F(SqliteDataset, ErrorsCarryTheDriversMessage)
{
    // The messages are compared exactly, whether they come from the driver or from the layer.
    EXPECT_EQ(Error([&] { Query("select * from Nowhere"); }), "no such table: Nowhere");
    EXPECT_EQ(Error([&] {
                  Run("insert into Receipts (Id) values (1)");
                  Run("insert into Receipts (Id) values (1)");
              }),
              "UNIQUE constraint failed: Receipts.Id");
    EXPECT_EQ(Error([&] { Query("delete from Receipts"); }), "CommandText does not return a result set");
    // The count stays at 1: the second insert with the same Id failed, and the refused delete
    // removed nothing.
    EXPECT_EQ(Query("select count(*) from Receipts")->Fields(0).AsInteger(), 1) << "the refused statement ran";
    // A positional ? with no value; the last case is a named parameter with no value.
    EXPECT_EQ(Error([&] { Query("select ? as v"); }), "Parameter count mismatch");
    EXPECT_EQ(Error([&] { Query("select 1; select 2"); }), "Unable to execute multiple statements at a time");
    EXPECT_EQ(Error([&] { Query("select * from Receipts")->FieldByName("Missing"); }), "Field 'Missing' not found");
    EXPECT_EQ(Error([&] { Query("select * from Receipts where Id=:id"); }), "No value given for parameter 'id'");
}

// An error on a later row ends the reading with the database's message, never as if the rows had ended.
TEST_F(SqliteDataset, AnErrorOnALaterRowIsRaised)
{
    // Only row 3 overflows, since the smallest 64-bit integer has no positive counterpart. That
    // row is computed when Next moves onto it, so the error comes from that Next, not from Open.
    InsertReceipts(4);
    auto ds = Query("select Number, case when Number = 3 then abs(-9223372036854775807 - 1) end as Overflow "
                    "from Receipts");   // in the order of insertion, each row computed as it is read
    EXPECT_EQ(ds->FieldByName("Number").AsInteger(), 1);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("Number").AsInteger(), 2);
    EXPECT_EQ(Error([&] { ds->Next(); }), "integer overflow");
}

TEST_F(SqliteDataset, TransactionsCommitOrRollBack)
{
    InsertReceipts(3);
    fConnection.BeginTrans();
    Run("delete from Receipts");
    fConnection.RollbackTrans();
    EXPECT_EQ(Query("select count(*) as n from Receipts")->FieldByName("n").AsInteger(), 3);
    // The rollback restored all three rows, and Numbers 2 and 3 match the update.
    EXPECT_EQ(Run("update Receipts set Note='x' where Number>=2"), 2);
}

TEST_F(SqliteDataset, AnswersTheServerSessionAndCatalogueStatements)
{
    // Server-style statements follow: a temp table with a bracketed # name, a session query,
    // object_id checks, sys.columns, @@rowcount and a conditional drop. The layer answers each of
    // them.
    Run("create temp table [#ALIV] (k text)");
    auto session = Query("select login_time,spid from master..sysprocesses where spid=@@spid");
    EXPECT_GT(session->FieldByName("spid").AsInteger(), 0);
    EXPECT_FALSE(session->FieldByName("login_time").AsDateTime().IsZero());
    EXPECT_FALSE(Query("SELECT @@SERVERNAME")->Eof());

    auto exists = [&](const QString& aTested) {
        return Query("select case when object_id('" + aTested + "') is null then 0 else 1 end as Value")
            ->FieldByName("Value")
            .AsString();
    };
    // A lower-case name finds Receipts, and the tempdb.. prefix finds the temp table.
    EXPECT_EQ(exists("[receipts]"), "1");
    EXPECT_EQ(exists("[Nowhere]"), "0");
    EXPECT_EQ(exists("tempdb..[#ALIV]"), "1");

    auto columns = Query("select name from sys.columns where object_id=object_id('Receipts') order by column_id");
    QStringList names;
    for (; !columns->Eof(); columns->Next())
        names << columns->FieldByName("name").AsString();
    // sys.columns ordered by column_id gives the columns in the order the table declares them.
    EXPECT_EQ(names, (QStringList{"Id", "Number", "Serie", "Amount", "ReceiptDateTime", "Note"}));

    InsertReceipts(4);
    Run("update Receipts set Note='y' where Number<=3");
    // @@rowcount gives the rows changed by the last statement: Numbers 1 to 3 of the four.
    EXPECT_EQ(Query("select @@rowcount as RecordsAffected")->FieldByName("RecordsAffected").AsInteger(), 3);

    // The CR LF between the condition and the drop is part of the form matched. Afterwards the
    // temp table is gone.
    Run("if not object_id('tempdb..[#ALIV]') is null\r\ndrop table [#ALIV]");
    EXPECT_EQ(exists("tempdb..[#ALIV]"), "0");
}

TEST_F(SqliteDataset, ClosingTheConnectionClosesItsDatasets)
{
    InsertReceipts(2);
    auto ds = Query("select * from Receipts");
    // outliving is never opened, so the close also meets a dataset with nothing open.
    auto outliving = std::make_unique<TDataset>(fConnection);
    fConnection.Close();
    EXPECT_FALSE(ds->Active());
    // A dataset that the close deactivated cannot be reopened until its connection is. Once it is,
    // it runs its query again and finds the two rows.
    EXPECT_EQ(Error([&] { ds->Open(); }), "Connection is not open");
    fConnection.Open();
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 2);
}

TEST(SqliteConnection, RefusesAMissingFileOrOneThatIsNoDatabase)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    TDbConnection connection;
    // Data Source is written in upper case here. An empty file is accepted as an empty database
    // (see SetUp), but a missing file is refused and must not be created.
    connection.SetConnectionString(QStringLiteral("Data Source=SQLITE;Initial Catalog=%1;").arg(missing));
    try {
        connection.Open();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Database file \"%1\" not found").arg(missing));
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(connection.Connected());

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are no SQLite file, so opening throws and the connection stays closed.
    f.write(QByteArray(4096, 'x'));
    f.close();
    connection.SetConnectionString(QStringLiteral("Data Source=sqlite;Initial Catalog=%1;").arg(text));
    EXPECT_THROW(connection.Open(), Exception);
    EXPECT_FALSE(connection.Connected());
}

TEST(SqliteConnection, OpensAFileRelativeToTheCurrentDirectory)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("reg.db")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString previous = QDir::currentPath();
    // The relative name is resolved against the current directory. EXPECT_NO_THROW does not end
    // the test, so the previous directory is restored either way.
    QDir::setCurrent(dir.path());
    TDbConnection connection;
    connection.SetConnectionString(QStringLiteral("Data Source=sqlite;Initial Catalog=reg.db;"));
    EXPECT_NO_THROW(connection.Open());
    QDir::setCurrent(previous);
}

TEST(OdbcConnection, AnUnreachableServerGivesTheDriversMessage)
{
    qputenv("SAFT_ODBC_DRIVER", "FreeTDS");
    TDbConnection connection;
    connection.SetConnectionString(QStringLiteral("Data Source=127.0.0.1,1;Initial Catalog=x;User ID=sa;Password=p;"));
    try {
        connection.Open();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("Unable to connect"))) << e.what();
    }
    EXPECT_FALSE(connection.Connected());
    qunsetenv("SAFT_ODBC_DRIVER");
}
