/*
 * Checks the two SqliteDialect text functions. Translate recognises server-style statements and
 * returns an answer whose SQL begins with the expected SQLite form, or nothing for any other text.
 * Rewrite turns a "name = expression" select-list item into "expression AS name". Translate's
 * cases are a parameterised table in which a null fAnswer means no answer.
 */
#include "SqliteDialect.h"

#include <gtest/gtest.h>

namespace {

struct TTranslation
{
    const char* fSql;
    const char* fAnswer;   // the start of the statement answering it; null when it is left alone
};

class SqliteTranslation : public ::testing::TestWithParam<TTranslation>
{};

}

// The forms are found whatever the case of their words, and texts that only share a word with one
// of them, or have none of their characters at all, are left to the engine.
TEST_P(SqliteTranslation, AnswersTheServerFormsOnly)
{
    const TTranslation& c = GetParam();
    // The session is default-constructed, and the test compares only how the answer's SQL begins.
    const auto answer = SqliteDialect::Translate(QString::fromUtf8(c.fSql), SqliteDialect::TSession());
    if (!c.fAnswer) {
        // The SQL of an answer that should not have come back is printed only when this fails.
        EXPECT_FALSE(answer) << answer->fText.Sql().toStdString();
        return;
    }
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->fText.Sql().startsWith(QString::fromUtf8(c.fAnswer))) << answer->fText.Sql().toStdString();
}

// The last four texts share a word or a name with a form (@@version, object_id, sys_columns,
// sys.columns without its where) and must get no answer.
INSTANTIATE_TEST_SUITE_P(
    Forms, SqliteTranslation,
    ::testing::Values(
        TTranslation{"SELECT LOGIN_TIME, SPID FROM MASTER..SYSPROCESSES WHERE SPID = @@SPID",
                     "select ? as login_time, ? as spid"},
        TTranslation{"select @@ServerName;", "select 'sqlite' as ServerName"},
        TTranslation{"SELECT @@ROWCOUNT AS Affected", "select changes() as \"Affected\""},
        TTranslation{"SELECT CASE WHEN OBJECT_ID('tempdb..[#T]') IS NULL THEN 0 ELSE 1 END AS Here",
                     "select case when exists("},
        TTranslation{"IF NOT Object_Id('x') IS NULL\r\nDROP TABLE x", "drop table if exists \"x\""},
        TTranslation{"SELECT name FROM SYS.COLUMNS WHERE object_id = OBJECT_ID('Receipts') ORDER BY column_id",
                     "select name from pragma_table_info(?)"},
        TTranslation{"select ReceiptNumber from Receipts where Number=1 and ReceiptDateTime='2024-01-01T10:00:00.000'",
                     nullptr},
        TTranslation{"select @@version", nullptr}, TTranslation{"select object_id from sys_columns", nullptr},
        TTranslation{"select name from sys.columns", nullptr}));

// Only an equals sign that names a select-list item is rewritten. Equals signs in a where clause,
// in a string literal, in a function argument, in >= or in update set stay as written.
TEST(SqliteRewrite, NamesASelectListItemOnlyWhereItsEqualsSignNamesIt)
{
    const struct
    {
        const char* fSql;
        const char* fRewritten;
    } cases[] = {
        {"select n=count(*) from t", "select count(*) AS n from t"},
        {"select [my col] = a + 1, b from t", "select a + 1 AS [my col], b from t"},
        {"select top 1 a, N = b from t where a=1", "select top 1 a, b AS N from t where a=1"},
        {"select a, b from t where a=1 and b='x=y'", "select a, b from t where a=1 and b='x=y'"},
        {"select f(x=1), a>=b from t", "select f(x=1), a>=b from t"},
        {"update t set a=1", "update t set a=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqliteDialect::Rewrite(QString::fromUtf8(c.fSql)), QString::fromUtf8(c.fRewritten)) << c.fSql;
}
