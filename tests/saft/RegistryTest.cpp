// The registry's schema, its series advance and where a program finds the registry.
#include "Dataset.h"
#include "RegistryFixture.h"
#include "ScriptedSqlServer.h"
#include "TestSupport.h"
#include "uSAFTPT_Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Series FR2024A of the fixture's registry, with aLastNumber as its last document's number.
class SeriesTest : public ::testing::Test
{
protected:
    TRegistryFixture fRegistry;

    // The series with its last document issued on day aDay of March by till aDay of store aDay.
    static tkRegistrySeries Series(int aLastNumber, int aDay = 1)
    {
        // The day argument drives every last-document field: day 2 gives hash "hash2", branch
        // "002" and till "02". So Series(n, 1) and Series(n, 2) differ in all of them, which lets
        // a test tell whether an advance was written.
        tkRegistrySeries series;
        series.Id = QStringLiteral("{S1}");
        series.Code = QStringLiteral("FR2024A");
        series.ValidationCode = QStringLiteral("BCDF2345");
        series.LastNumber = aLastNumber;
        series.LastDate = TDateTime::EncodeDateTime(2024, 3, aDay, 10, 0, 0, 0);
        series.LastHash = QStringLiteral("hash%1").arg(aDay);
        series.LastBranchCode = QStringLiteral("00%1").arg(aDay);
        series.LastTillCode = QStringLiteral("0%1").arg(aDay);
        return series;
    }

    // The series as read, with aNumber as the document issued after it.
    static tkRegistrySeries Issued(int aNumber) { return Series(aNumber, 2); }

    // What the registry holds of the series' last document.
    tkRegistrySeries Stored()
    {
        // Exactly one Series row is expected. Id, Code and ValidationCode come from Series()
        // rather than from the row, and only the last-document columns are read back.
        TDataset rows(fRegistry.Connection());
        rows.SetSQL(QStringLiteral("select * from Series"));
        rows.Open();
        EXPECT_EQ(rows.RecordCount(), 1);
        auto field = [&](const char* aName) { return rows.FieldByName(QLatin1String(aName)); };
        tkRegistrySeries series = Series(field("Serie_LastNumber").AsInteger());
        series.LastDate = field("Serie_LastDate").AsDateTime();
        series.LastHash = field("Serie_LastHash").AsString();
        series.LastBranchCode = field("Serie_LastBranch_Code").AsString();
        series.LastTillCode = field("Serie_LastTill_Code").AsString();
        return series;
    }
};

// Only the last-document fields are compared; Id, Code, ValidationCode and Closed are not.
void ExpectSameLastDocument(const tkRegistrySeries& aStored, const tkRegistrySeries& aExpected)
{
    EXPECT_EQ(aStored.LastNumber, aExpected.LastNumber);
    EXPECT_EQ(aStored.LastDate, aExpected.LastDate);
    EXPECT_EQ(aStored.LastHash, aExpected.LastHash);
    EXPECT_EQ(aStored.LastBranchCode, aExpected.LastBranchCode);
    EXPECT_EQ(aStored.LastTillCode, aExpected.LastTillCode);
}

// A folder holding auditexport.ini with aContent (none for a null content), current for as long as
// it lives.
class SettingsFolder
{
public:
    // fDir is declared before fScope, so the folder exists before it becomes current, and the
    // scope ends before the folder is removed. The relative file name therefore lands in the
    // temporary folder. A null content writes no file, while an empty but non-null content creates
    // an empty one.
    explicit SettingsFolder(const QByteArray& aContent) : fScope(fDir.path())
    {
        if (!aContent.isNull()) {
            QFile file(QStringLiteral("auditexport.ini"));
            file.open(QIODevice::WriteOnly);
            file.write(aContent);
        }
    }

private:
    QTemporaryDir fDir;
    TCurrentDirScope fScope;
};

}

TEST_F(SeriesTest, AnAdvanceWritesTheDocumentThatFollowsTheNumberRead)
{
    fRegistry.Writer().AddSeries(Series(7));
    fRegistry.Writer().AdvanceSeries(Issued(8), 7);
    ExpectSameLastDocument(Stored(), Issued(8));

    // A series without a document yet may hold no number at all.
    fRegistry.Execute(QStringLiteral("update Series set Serie_LastNumber = NULL"));
    // With the number NULL, a read number of 0 is accepted as the base for issuing number 1.
    fRegistry.Writer().AdvanceSeries(Issued(1), 0);
    EXPECT_EQ(Stored().LastNumber, 1);
}

TEST_F(SeriesTest, ANumberGivenTwiceSkippedOrReadStaleIsRefusedAndChangesNothing)
{
    struct Case
    {
        int stored;
        bool closed;
        int read;
        int issued;
        const char* error;
    };
    const Case cases[] = {
        {7, false, 7, 7, "Document number 7 does not follow number 7 of series [FR2024A]"},
        {7, false, 7, 9, "Document number 9 does not follow number 7 of series [FR2024A]"},
        {7, false, 7, 6, "Document number 6 does not follow number 7 of series [FR2024A]"},
        {INT32_MAX, false, INT32_MAX, INT32_MIN,
         "Document number -2147483648 does not follow number 2147483647 of series [FR2024A]"},
        {8, false, 7, 8, "Series [FR2024A] was closed or has moved on since it was read"},
        {7, true, 7, 8, "Series [FR2024A] was closed or has moved on since it was read"},
    };
    // The cases cover repeating a number, skipping one, going backwards, and INT32_MIN after
    // INT32_MAX; all four are refused as not following. A stale read (stored 8, read 7) and a
    // closed series are refused with a different message. The row is cleared first so Stored finds
    // exactly one, and after each refusal it must still equal what was added.
    for (const Case& c : cases) {
        fRegistry.Execute(QStringLiteral("delete from Series"));
        tkRegistrySeries stored = Series(c.stored);
        stored.Closed = c.closed;
        fRegistry.Writer().AddSeries(stored);
        EXPECT_EQ(ErrorOf([&] { fRegistry.Writer().AdvanceSeries(Issued(c.issued), c.read); }), c.error);
        ExpectSameLastDocument(Stored(), stored);
    }
}

TEST(RegistrySchema, SqlServerGetsItsScriptBatchByBatch)
{
    const QStringList statements = RegistrySchemaStatements(false);
    ASSERT_EQ(statements.size(), 6);
    // The statements come as bare CREATE batches, with no comments and no GO separators left in
    // them.
    for (const QString& statement : statements) {
        EXPECT_TRUE(statement.startsWith(QLatin1String("CREATE "))) << statement.toStdString();
        EXPECT_FALSE(statement.contains(QLatin1String("--")) || statement.contains(QLatin1String("\nGO")))
            << statement.toStdString();
    }
    // The filtered unique index is a batch of its own, whole.
    EXPECT_TRUE(statements[3].startsWith(QLatin1String("CREATE UNIQUE INDEX UQ_Series_Validation_Code")));
    EXPECT_TRUE(statements[3].endsWith(QLatin1String("IS NOT NULL;")));

    TScriptedSqlServer server;
    for (const QString& statement : statements)
        server.Expect(statement);
    TDbConnection connection;
    connection.SetConnectionString(tkRegistryConnection::SetupConnectionString);
    connection.Open();
    CreateRegistrySchema(connection);
    // Pending() of 0 means the scripted server received every statement it was told to expect.
    EXPECT_EQ(server.Pending(), 0);
}

TEST(RegistryConnection, TheSetupStringAndItsReplacedSourceAndDatabase)
{
    struct Case
    {
        const char* dataSource;
        const char* database;
        const char* connectionString;
    };
    const Case cases[] = {
        {"", "",
         "Provider=MSOLEDBSQL.1;Data Source=localhost;Initial Catalog=TillaryRegistry;"
         "Persist Security Info=True;Integrated Security=SSPI;"},
        {"SRV2\\SHOP", "",
         "Provider=MSOLEDBSQL.1;Data Source=SRV2\\SHOP;Initial Catalog=TillaryRegistry;"
         "Persist Security Info=True;Integrated Security=SSPI;"},
        {"sqlite", "my;registry.db",
         "Provider=MSOLEDBSQL.1;Data Source=sqlite;Initial Catalog=\"my;registry.db\";"
         "Persist Security Info=True;Integrated Security=SSPI;"},
    };
    // Empty data source or database arguments keep the setup string's values. A database name
    // containing ';' is quoted in the rebuilt string. Settings reports those same defaults, with
    // integrated security on.
    for (const Case& c : cases) {
        const tkRegistryConnection registry = tkRegistryConnection::FromConnectionString(
            tkRegistryConnection::SetupConnectionString, c.dataSource, c.database);
        EXPECT_EQ(registry.ConnectionString(), c.connectionString);
        const TDbConnectionSettings settings = registry.Settings();
        EXPECT_EQ(settings.fDataSource, *c.dataSource ? c.dataSource : "localhost");
        EXPECT_EQ(settings.fDatabase, *c.database ? c.database : "TillaryRegistry");
        EXPECT_TRUE(settings.fIntegratedSecurity);
    }
    EXPECT_TRUE(tkRegistryConnection::FromConnectionString(tkRegistryConnection::SetupConnectionString, "SQLite")
                    .Settings()
                    .IsEmbedded());
}

TEST(RegistryConnection, TheSettingsFileNamesServerDatabaseAndLogin)
{
    struct Case
    {
        QByteArray content;
        const char* dataSource;
        const char* database;
        const char* login;
        const char* password;
    };
    const Case cases[] = {
        {"[Registry]\r\ndatasource=SRV1\r\nDBName=REG\r\n", "SRV1", "REG", "", ""},
        {"DataSource=SRV1\nDBName=REG\nDBUserName=till\n", "SRV1", "REG", "till", ""},
        {"DataSource=SRV1\nDBUSERNAME=till\ndbuserpwd=se;cret\nDataSource=SRV9\n", "SRV1", "", "till", "se;cret"},
    };
    // The cases show keys matched regardless of case, with or without a section header, with LF or
    // CRLF line ends. A repeated DataSource keeps its first value, a password containing ';' stays
    // whole, and a missing DBName leaves the database empty.
    for (const Case& c : cases) {
        SettingsFolder folder(c.content);
        const std::optional<tkRegistryConnection> registry = tkRegistryConnection::FromSettingsFile();
        ASSERT_TRUE(registry.has_value()) << c.content.constData();
        EXPECT_EQ(registry->DataSource, c.dataSource);
        EXPECT_EQ(registry->DbName, c.database);
        EXPECT_EQ(registry->DBUserName, c.login);
        EXPECT_EQ(registry->DbUserPwd, c.password);
        const TDbConnectionSettings settings = registry->Settings();
        // Integrated security is on exactly when no login is given.
        EXPECT_EQ(settings.fIntegratedSecurity, !*c.login);
        EXPECT_EQ(settings.fUserId, c.login);
        EXPECT_EQ(settings.fPassword, c.password);
    }
    // Braces are used because parentheses here would declare a function instead of an object. A
    // null content means no settings file exists, so no connection is found.
    SettingsFolder none{QByteArray()};
    EXPECT_FALSE(tkRegistryConnection::FromSettingsFile().has_value());
}
