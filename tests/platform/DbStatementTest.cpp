/*
 * Checks the pieces underneath a database statement. The SQL scanner turns named parameters into
 * positional placeholders, binding matches the supplied values to those names, DbValues converts
 * what a driver hands back, and the connection settings are parsed and turned into an ODBC
 * connection string. Binding takes a TDbSqlText, so a statement is scanned once and then bound as
 * often as needed. The tests use no database.
 */
#include "DbStatement.h"
#include "DbConnectionSettings.h"
#include "DbEngines.h"
#include "DbValues.h"
#include "Exception.h"

#include <gtest/gtest.h>

TEST(DbSqlText, FindsNamedParametersOutsideQuotesAndComments)
{
    struct Case
    {
        const char* sql;
        const char* positional;
        QStringList names;
    };
    // A null positional means the scanner must give the SQL back unchanged with no names: quoted
    // text, brackets, comments, casts, time literals, @@ and .. all hold colons or signs that are
    // not parameters.
    const Case cases[] = {
        {"select * from t where a=:a and b = :B_2", "select * from t where a=? and b = ?", {"a", "B_2"}},
        {"values(:x,:y,:x)", "values(?,?,?)", {"x", "y", "x"}},
        {"select ':no', [a:b], \"c:d\" from t where t='it''s :no'", nullptr, {}},
        {"select 1 -- :no\nwhere a=:yes /* :no */", "select 1 -- :no\nwhere a=? /* :no */", {"yes"}},
        {"select x::int, '12:30:00', a=:p", "select x::int, '12:30:00', a=?", {"p"}},
        {"select @@spid from master..sysprocesses", nullptr, {}},
    };
    for (const Case& c : cases) {
        TDbSqlText text(QString::fromUtf8(c.sql));
        // The fallback to c.sql lets the unchanged cases compare against their own input.
        EXPECT_EQ(text.PositionalSql(), QString::fromUtf8(c.positional ? c.positional : c.sql)) << c.sql;
        EXPECT_EQ(text.ParamNames(), c.names) << c.sql;
    }
}

TEST(DbSqlText, BindsByNameIgnoringCaseAndTypesNulls)
{
    // Four placeholders in order :A, :d, :k, :a; :A and :a are one name ignoring case, so one
    // supplied value fills both.
    TDbSqlText text(QStringLiteral("update t set a=:A, d=:d where k=:k and a2=:a"));
    // Values are matched by name ignoring case, so "K" fills :k; the null given with ftDateTime
    // stays a null but typed as a date-time.
    auto bindings = TDbStatement::Bind(
        text, {{"a", 5, ftUnknown}, {"K", QStringLiteral("x"), ftString}, {"d", QVariant(), ftDateTime}});
    // One binding per placeholder in SQL order, not per supplied value: A, d, k, a.
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[0].value, QVariant(5));
    EXPECT_TRUE(DbValues::IsNull(bindings[1].value));
    // The typed null keeps its QDateTime meta type, so a driver can bind it with the right column
    // type.
    EXPECT_EQ(bindings[1].value.metaType(), QMetaType::fromType<QDateTime>());
    EXPECT_EQ(bindings[2].value, QVariant(QStringLiteral("x")));
    EXPECT_EQ(bindings[3].value, QVariant(5));

    try {
        // Every placeholder has a value here, yet a name that appears nowhere in the SQL is still
        // refused.
        TDbStatement::Bind(text, {{"a", 1, ftUnknown}, {"k", 1, ftUnknown}, {"d", 1, ftUnknown}, {"zz", 1, ftUnknown}});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Parameter 'zz' not found");
    }
    try {
        TDbStatement::Bind(text, {{"a", 1, ftUnknown}, {"d", 1, ftUnknown}});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No value given for parameter 'k'");
    }
}

TEST(DbValues, ConvertsWhatDatabasesHandOut)
{
    // A QVariant with a type but no value: the form in which a driver reports a null string
    // column.
    const QVariant null(QMetaType::fromType<QString>());
    // Each conversion reads a null as its empty value instead of throwing.
    EXPECT_EQ(DbValues::ToString(null), "");
    EXPECT_EQ(DbValues::ToLargeInt(null), 0);
    EXPECT_TRUE(DbValues::ToDateTime(null).IsZero());
    // Sixteen significant digits must come through without floating-point rounding, hence the
    // comparison with Currency::Parse.
    EXPECT_EQ(DbValues::ToCurrency(QStringLiteral("123456789012.3456")), Currency::Parse(u"123456789012.3456"));
    EXPECT_EQ(DbValues::ToLargeInt(QStringLiteral(" 42 ")), 42);
    EXPECT_EQ(DbValues::ToDateTime(QStringLiteral("2024-02-29T23:59:58.123")),
              TDateTime::EncodeDateTime(2024, 2, 29, 23, 59, 58, 123));
    // A space separator and missing seconds are accepted, with the missing parts read as zero.
    EXPECT_EQ(DbValues::ToDateTime(QStringLiteral("2024-02-29 08:05")),
              TDateTime::EncodeDateTime(2024, 2, 29, 8, 5, 0, 0));
    EXPECT_EQ(DbValues::ToDateTime(QStringLiteral("2024-02-29")), TDateTime::EncodeDate(2024, 2, 29));
    // Years below 1000 are padded to four digits and milliseconds to three.
    EXPECT_EQ(DbValues::IsoDateTime(TDateTime::EncodeDateTime(899, 1, 2, 3, 4, 5, 6)), "0899-01-02T03:04:05.006");
    // An impossible calendar date throws instead of rolling into March.
    EXPECT_THROW(DbValues::ToDateTime(QStringLiteral("2024-02-30")), Exception);
    EXPECT_THROW(DbValues::ToLargeInt(QStringLiteral("abc")), Exception);
}

TEST(DbConnectionSettings, ReadsTheSettingsVocabulary)
{
    // The quoted Password holds a ';' and a doubled quote, which reads back as a single quote.
    auto s = TDbConnectionSettings::Parse(
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=SRV\\INST;Initial Catalog=REG;Persist Security Info=True;"
                       "User ID=sa;Password=\"p;w\"\"d\";"));
    EXPECT_EQ(s.fDataSource, "SRV\\INST");
    EXPECT_EQ(s.fDatabase, "REG");
    EXPECT_EQ(s.fUserId, "sa");
    EXPECT_EQ(s.fPassword, "p;w\"d");
    // Persist Security Info is not Integrated Security, so this connection logs in with the user
    // and password.
    EXPECT_FALSE(s.fIntegratedSecurity);
    // Only a value with a separator or a quote is wrapped, with its inner quotes doubled.
    EXPECT_EQ(TDbConnectionSettings::QuoteValue(QStringLiteral("p;w\"d")), "\"p;w\"\"d\"");
    EXPECT_EQ(TDbConnectionSettings::QuoteValue(QStringLiteral("plain")), "plain");

    // Keys are matched ignoring case, and a SQLite data source marks the settings as embedded.
    auto t = TDbConnectionSettings::Parse(QStringLiteral("data source=SQLite;initial catalog=reg.db;"
                                                         "Integrated Security=SSPI;"));
    EXPECT_TRUE(t.IsEmbedded());
    EXPECT_TRUE(t.fIntegratedSecurity);
    EXPECT_EQ(t.fDatabase, "reg.db");
}

TEST(DbConnectionSettings, BecomeAnOdbcConnectionString)
{
    // The driver name comes from SAFT_ODBC_DRIVER, and each driver reads the server and port
    // differently.
    qputenv("SAFT_ODBC_DRIVER", "FreeTDS");
    TDbConnectionSettings s;
    s.fDataSource = QStringLiteral("db.example,1433");
    s.fDatabase = QStringLiteral("Shop");
    s.fUserId = QStringLiteral("sa");
    s.fPassword = QStringLiteral("a;b}");
    s.fApplicationName = QStringLiteral("SAFT-PT Generator");
    // With this driver, "host,port" is split into SERVER and PORT. The password is wrapped in
    // braces with its '}' doubled, so "a;b}" becomes {a;b}}}.
    EXPECT_EQ(OdbcConnectionString(s), "DRIVER={FreeTDS};SERVER=db.example;PORT=1433;DATABASE=Shop;UID=sa;"
                                       "PWD={a;b}}};APP=SAFT-PT Generator;");
    qputenv("SAFT_ODBC_DRIVER", "ODBC Driver 18 for SQL Server");
    s.fUserId.clear();
    s.fApplicationName.clear();
    // With this driver, "host,port" stays whole in SERVER. With no user id there is no UID or PWD
    // but Trusted_Connection=Yes, and an empty application name leaves APP out.
    EXPECT_EQ(OdbcConnectionString(s), "DRIVER={ODBC Driver 18 for SQL Server};SERVER=db.example,1433;"
                                       "DATABASE=Shop;Trusted_Connection=Yes;");
    // Clears the variable so that later tests get the default driver.
    qunsetenv("SAFT_ODBC_DRIVER");
}
