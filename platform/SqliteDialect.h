#pragma once

#include "DbStatement.h"
#include "TDateTime.h"

#include <QString>
#include <optional>
#include <vector>

// The few session and catalogue statements that only SQL Server understands, answered with their
// SQLite equivalents, so that the same callers work on an embedded registry file:
// the session query on master..sysprocesses with @@spid, SELECT @@SERVERNAME, @@rowcount,
// object_id() existence tests, drop-if-exists, and the column list from sys.columns; and a table of
// rewrite rules for forms of the system's own statements that SQLite writes another way.
namespace SqliteDialect {

// What the session query answers with on the embedded engine.
struct TSession
{
    TDateTime fLoginTime;
    qint64 fProcessId = 0;
};

// The SQLite statement standing for aSql, or nothing when aSql is none of those statements.
std::optional<TDbStatement> Translate(const QString& aSql, const TSession& aSession);

// A rewrite of T-SQL forms that SQLite spells differently, applied to the text of every other
// statement. Each rule gives back its input unchanged when the form is not there, and keeps the
// parameters of the text in their order (they are bound by position).
struct TRewriteRule
{
    const char* fName;
    QString (*fApply)(const QString& aSql);
};

// The rules, applied in this order:
// - "alias": a select-list item "name=expr" of the statement's own select list becomes "expr AS name".
const std::vector<TRewriteRule>& RewriteRules();
// aSql with every rule applied.
QString Rewrite(const QString& aSql);

}
