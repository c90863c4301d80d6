/*
 * Registers three SQL functions on an SQLite connection so back-office statements can call them by
 * name. fn_Cfg and fn_RtvAnper run a lookup on that same connection through AnswerFirstValue and
 * answer with the first value found. fn_MStr formats a number in C++ through MStr. Text crosses
 * between SQLite and Qt as UTF-16 in both directions.
 */
#include "BackOfficeFunctions.h"

#include <cmath>
#include <sqlite3.h>

namespace BackOfficeDialect {

namespace {

QString TextArgument(sqlite3_value* aValue)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(aValue));
    // A NULL argument becomes a null QString, which the lookups and MStr treat as empty text.
    return text ? QString::fromUtf16(text) : QString();
}

void ResultText(sqlite3_context* aContext, const QString& aText)
{
    // The byte length is code units times two; SQLITE_TRANSIENT makes SQLite copy the text before
    // aText goes away.
    sqlite3_result_text16(aContext, aText.utf16(), int(aText.size() * 2), SQLITE_TRANSIENT);
}

// The text of the first column of the first row of aSql run with the arguments as text; empty when
// there is no row. A failure is the function's failure.
void AnswerFirstValue(sqlite3_context* aContext, const char* aSql, sqlite3_value** aArguments, int aCount)
{
    sqlite3* db = sqlite3_context_db_handle(aContext);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, aSql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_result_error(aContext, sqlite3_errmsg(db), -1);
        return;
    }
    for (int i = 0; i < aCount; ++i)
        sqlite3_bind_value(statement, i + 1, aArguments[i]);
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, 0));
        // Only the first row is read; a NULL value answers empty text, the same as no row.
        ResultText(aContext, text ? QString::fromUtf16(text) : QString());
    } else if (step == SQLITE_DONE) {
        ResultText(aContext, QString());
    } else {
        sqlite3_result_error(aContext, sqlite3_errmsg(db), -1);
    }
    // Reached on every path after a successful prepare, so no statement is leaked.
    sqlite3_finalize(statement);
}

void FnCfg(sqlite3_context* aContext, int, sqlite3_value** aArguments)
{
    // The third SQL argument binds to ?1, the variable name, and the first to ?2, the user.
    // Sorting ifnull(cvusr,'') descending puts a row for user U1 above the shared row with an
    // empty user, so a user-specific value wins.
    sqlite3_value* arguments[] = {aArguments[2], aArguments[0]};
    AnswerFirstValue(aContext,
                     "select cvval from elcfv00f where cvvar=?1 collate nocase and ifnull(cvusr,'') in (?2, '') "
                     "and ifnull(annullato,'')<>'S' order by ifnull(cvusr,'') desc limit 1",
                     arguments, 2);
}

void FnRtvAnper(sqlite3_context* aContext, int, sqlite3_value** aArguments)
{
    AnswerFirstValue(aContext,
                     "select aqval from anper00f where aqarc=?1 collate nocase and aqkey=?2 and aqspp=?3 "
                     "and aqseq=?4 and ifnull(annullato,'')<>'S' limit 1",
                     aArguments, 4);
}

void FnMStr(sqlite3_context* aContext, int, sqlite3_value** aArguments)
{
    // A NULL value answers NULL; otherwise NULL width or decimals read as 0.
    if (sqlite3_value_type(aArguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(aContext);
        return;
    }
    ResultText(aContext,
               MStr(sqlite3_value_double(aArguments[0]), sqlite3_value_int(aArguments[1]),
                    sqlite3_value_int(aArguments[2]), TextArgument(aArguments[3]), TextArgument(aArguments[4])));
}

}

// Signs and separators attach around zero-padded digits: MStr(-3.5, 6, 2, "N", ",") formats
// "3.50", joins "3,50", pads to width 5 as "03,50" and returns "-03,50". Text longer than the
// width is not cut.
QString MStr(double aValue, int aWidth, int aDecimals, const QString& aSign, const QString& aSeparator)
{
    // Negative decimals are treated as 0, giving a whole number with no separator.
    const int decimals = std::max(aDecimals, 0);
    const QString digits = QString::number(std::fabs(aValue), 'f', decimals);
    QString number = digits.section(u'.', 0, 0);
    if (decimals > 0)
        number += aSeparator + digits.section(u'.', 1);
    QString sign;
    // With "S", in any case, the sign is always shown, + for zero too; otherwise only negatives
    // get one.
    if (aSign.compare(QLatin1String("S"), Qt::CaseInsensitive) == 0)
        sign = aValue < 0 ? QStringLiteral("-") : QStringLiteral("+");
    else if (aValue < 0)
        sign = QStringLiteral("-");
    return sign + number.rightJustified(aWidth - int(sign.size()), u'0');
}

void InstallFunctions(void* aSqliteHandle)
{
    auto* db = static_cast<sqlite3*>(aSqliteHandle);
    // Only fn_MStr is marked deterministic; the other two read tables, whose contents can change
    // between calls.
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "fn_Cfg", 3, SQLITE_UTF16, nullptr, FnCfg, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "fn_RtvAnper", 4, SQLITE_UTF16, nullptr, FnRtvAnper, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "fn_MStr", 5, flags, nullptr, FnMStr, nullptr, nullptr, nullptr);
}

}
