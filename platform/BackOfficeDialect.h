#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The back-office database on the embedded engine. The back-office statements of the programs are
// fixed T-SQL texts; on an SQLite file marked as a back office (its application id) each one is
// rewritten by the rules below, in their order, before it runs. It is no general translator: a
// statement using anything else fails with the engine's own error. The registry's files are never
// rewritten.
namespace BackOfficeDialect {

// PRAGMA application_id of a back-office file ("MERC").
constexpr int kApplicationId = 0x4D455243;

// What the rules know of the connection they rewrite for.
struct TContext
{
    qint64 fSessionId = 0;   // what @@SPID answers
    // Whether a session of this process that logged in at that time (yyyy-mm-ddThh:nn:ss.zzz) is
    // still connected.
    std::function<bool(const QString& aLoginTime)> fSessionLive;
    QSet<QString> fTextColumns;   // lower-case names of the text columns of the file's tables
};

// A statement as the rules see it: every quoted literal replaced by a mark (one code unit 0x01, its
// index in fLiterals, one code unit 0x02), so that no rule ever rewrites the inside of a literal.
struct TMaskedSql
{
    QString fSql;
    QStringList fLiterals;   // each with its quotes
};

// A rule gives the masked statement back rewritten, or unchanged when it does not apply. It may add
// literals of its own as plain quoted text.
using TRule = std::function<QString(const TMaskedSql& aSql, const TContext& aContext)>;
struct TRuleEntry
{
    QString fName;
    TRule fRewrite;
};

// The rules in the order they run.
const std::vector<TRuleEntry>& Rules();

// The SQLite text for a back-office statement: literals masked, every rule run, literals restored.
QString Rewrite(const QString& aSql, const TContext& aContext);

TMaskedSql Mask(const QString& aSql);
QString Unmask(const TMaskedSql& aSql);

// Whether the process of that id runs on this machine.
bool ProcessRunning(qint64 aProcessId);

}
