#include "SqliteNumbering.h"

#include "Exception.h"
#include "QtSqlEngine.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <functional>

namespace {

// Text compared with the batch as sent, case and runs of blanks aside.
QString Folded(const QString& aSql)
{
    return aSql.simplified().toLower();
}

bool IsInternalNumberBatch(const QString& aSql)
{
    static const QString batch = Folded(QStringLiteral(
        "declare @Number decimal(9,0)\r\nupdate NUMER00F set @Number=NMPRG=NMPRG+1 \r\nIF @@ROWCOUNT=0\r\nBEGIN\r\n"
        "  INSERT NUMER00F (NMPRG) select 0 where not exists (select * from NUMER00F with (tablockx,holdlock))\r\n"
        "  update NUMER00F set @Number=NMPRG=NMPRG+1 \r\nEND\r\nSELECT @Number as Number\r\n"));
    // Folding costs more than a scan: a text without the table's name is passed over first.
    return aSql.contains(QLatin1String("NUMER00F"), Qt::CaseInsensitive) && Folded(aSql) == batch;
}

const QRegularExpression& NextNumDocPattern()
{
    static const QString quoted = QStringLiteral("'((?:[^']|'')*)'");
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*declare\s+@(\w+)\s+[\w(), ]+?\s*\r?\n\s*exec\s+(?:dbo\.)?SP_NextNumDoc\s+)") + quoted
            + QStringLiteral(R"(\s*,\s*)") + quoted + QStringLiteral(R"(\s*,\s*)") + quoted
            + QStringLiteral(R"(\s*,\s*'[SN]'\s*,\s*''\s*,\s*@\1\s+output\s*\r?\n\s*select\s+@\1\s+as\s+(\w+)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString Unquoted(const QString& aText)
{
    return QString(aText).replace(QStringLiteral("''"), QStringLiteral("'"));
}

QSqlQuery Run(const QSqlDatabase& aDatabase, const QString& aSql, const QVariantList& aValues = {})
{
    QSqlQuery query(aDatabase);
    query.setForwardOnly(true);
    TQtSqlEngine::Prepare(query, aSql);
    for (int i = 0; i < aValues.size(); ++i)
        query.bindValue(i, aValues[i]);
    TQtSqlEngine::ExecPrepared(query);
    return query;
}

QVariant ReadOne(const QSqlDatabase& aDatabase, const QString& aSql, const QVariantList& aValues = {})
{
    QSqlQuery query = Run(aDatabase, aSql, aValues);
    return query.next() ? TQtSqlEngine::ReadValue(query.value(0)) : QVariant();
}

// Runs aStep in one write transaction: committed when it returns, rolled back when it raises.
QVariant Locked(TDbEngine& aEngine, const std::function<QVariant()>& aStep)
{
    aEngine.BeginTransaction();
    try {
        QVariant number = aStep();
        aEngine.CommitTransaction();
        return number;
    } catch (...) {
        try {
            aEngine.RollbackTransaction();
        } catch (const Exception&) {
            // The step's error is the one to tell; a failed rollback leaves nothing committed.
        }
        throw;
    }
}

QVariant NextInternalNumber(const QSqlDatabase& aDatabase)
{
    Run(aDatabase, QStringLiteral("insert into NUMER00F (NMPRG) select 0 where not exists (select * from NUMER00F)"));
    Run(aDatabase, QStringLiteral("update NUMER00F set NMPRG = NMPRG + 1"));
    return ReadOne(aDatabase, QStringLiteral("select max(NMPRG) from NUMER00F"));
}

QVariant NextDocumentNumber(const QSqlDatabase& aDatabase, const QVariantList& aKey)
{
    const QString where = QStringLiteral(" where ndtdo = ? and ndper = ? and ndneg = ?");
    const int updated =
        Run(aDatabase, QStringLiteral("update numdoc00f set ndnum = ndnum + 1") + where, aKey).numRowsAffected();
    if (updated == 0)
        Run(aDatabase, QStringLiteral("insert into numdoc00f (ndtdo, ndper, ndneg, ndnum) values (?, ?, ?, 1)"), aKey);
    return ReadOne(aDatabase, QStringLiteral("select ndnum from numdoc00f") + where, aKey);
}

std::unique_ptr<TDbCursor> OneValue(const QString& aField, const QVariant& aValue)
{
    return std::make_unique<TDbMemoryCursor>(QStringList{aField}, std::vector<QVariant>{aValue});
}

}

std::unique_ptr<TDbCursor> SqliteNumbering::Answer(TDbEngine& aEngine, const QSqlDatabase& aDatabase,
                                                   const QString& aSql)
{
    // Both batches declare a variable: a text without an "@" is neither, found by one fast scan.
    if (!aSql.contains(u'@'))
        return nullptr;
    if (IsInternalNumberBatch(aSql))
        return OneValue(QStringLiteral("Number"), Locked(aEngine, [&] { return NextInternalNumber(aDatabase); }));
    // The pattern spells the procedure's name out in full: a text without it cannot match.
    if (!aSql.contains(QLatin1String("SP_NextNumDoc"), Qt::CaseInsensitive))
        return nullptr;
    const QRegularExpressionMatch match = NextNumDocPattern().match(aSql);
    if (!match.hasMatch())
        return nullptr;
    const QVariantList key{Unquoted(match.captured(2)), Unquoted(match.captured(3)), Unquoted(match.captured(4))};
    return OneValue(match.captured(5), Locked(aEngine, [&] { return NextDocumentNumber(aDatabase, key); }));
}
