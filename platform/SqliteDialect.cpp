#include "SqliteDialect.h"

#include "DbValues.h"

#include <QRegularExpression>

namespace {

// A quoted SQL string's content with its doubled quotes undone.
const QString kQuotedContent = QStringLiteral(R"('((?:[^']|'')*)')");

QRegularExpression Pattern(const QString& aPattern)
{
    return QRegularExpression(u'^' + aPattern + QStringLiteral(R"(\s*;?\s*$)"),
                              QRegularExpression::CaseInsensitiveOption);
}

// The object name of an object_id() argument: the quotes undone, a "tempdb.." prefix (the
// embedded engine keeps temporary tables beside the others) and the brackets removed.
QString ObjectName(QString aQuoted)
{
    aQuoted.replace(QStringLiteral("''"), QStringLiteral("'"));
    if (aQuoted.startsWith(QLatin1String("tempdb.."), Qt::CaseInsensitive))
        aQuoted = aQuoted.mid(8);
    if (aQuoted.startsWith(u'[') && aQuoted.endsWith(u']'))
        aQuoted = aQuoted.mid(1, aQuoted.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
    return aQuoted;
}

TDbStatement Statement(const QString& aSql, std::vector<QVariant> aValues = {})
{
    TDbStatement s;
    s.fText = TDbSqlText(aSql);
    for (QVariant& v : aValues)
        s.fBindings.push_back(TDbParam{QString(), std::move(v), ftUnknown});
    return s;
}

QString QuotedIdentifier(QString aName)
{
    return u'"' + aName.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool IsNamePart(QChar aChar)
{
    return aChar.isLetterOrNumber() || aChar == u'_';
}

// The index just past a quoted run ('...', "..." or [...]) that starts at aFrom; a doubled closing
// character stays inside.
qsizetype PastQuoted(const QString& aSql, qsizetype aFrom)
{
    const QChar close = aSql[aFrom] == u'[' ? QChar(u']') : aSql[aFrom];
    qsizetype i = aFrom + 1;
    while (i < aSql.size()) {
        if (aSql[i] == close) {
            if (i + 1 < aSql.size() && aSql[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

bool KeywordAt(const QString& aSql, qsizetype aAt, QLatin1String aWord)
{
    return (aAt == 0 || !IsNamePart(aSql[aAt - 1])) && QStringView(aSql).mid(aAt).startsWith(aWord, Qt::CaseInsensitive)
           && (aAt + aWord.size() >= aSql.size() || !IsNamePart(aSql[aAt + aWord.size()]));
}

// The items of the statement's own select list, as [start, end) spans: split at the commas outside
// brackets and quotes, up to the "into" (of SELECT ... INTO #table FROM) or the "from" of the same
// level. Empty when the statement is no select.
std::vector<std::pair<qsizetype, qsizetype>> SelectListItems(const QString& aSql)
{
    static const QRegularExpression kHead(
        QStringLiteral(R"(^\s*select\s+(?:distinct\s+)?(?:top\s*\(?\s*\d+\s*\)?\s+)?)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch head = kHead.match(aSql);
    std::vector<std::pair<qsizetype, qsizetype>> items;
    if (!head.hasMatch())
        return items;
    qsizetype start = head.capturedEnd();
    qsizetype i = start;
    int depth = 0;
    while (i < aSql.size()) {
        const QChar c = aSql[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            i = PastQuoted(aSql, i);
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (depth == 0 && c == u',') {
            items.emplace_back(start, i);
            start = i + 1;
        } else if (depth == 0
                   && (KeywordAt(aSql, i, QLatin1String("from")) || KeywordAt(aSql, i, QLatin1String("into"))))
            break;
        ++i;
    }
    items.emplace_back(start, i);
    return items;
}

// name=expr in a select list names the column: SQLite writes it expr AS name.
QString RewriteAliases(const QString& aSql)
{
    static const QRegularExpression kAlias(
        QStringLiteral(R"(^(\s*)([A-Za-z_]\w*|\[(?:[^\]]|\]\])+\])\s*=(?![=<>])\s*(.*?)(\s*)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    QString result = aSql;
    const auto items = SelectListItems(aSql);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // An item without "=" names no column.
        const QStringView item = QStringView(aSql).mid(it->first, it->second - it->first);
        if (!item.contains(u'='))
            continue;
        const QRegularExpressionMatch m = kAlias.match(item);
        if (!m.hasMatch() || m.captured(3).isEmpty())
            continue;
        result.replace(it->first, it->second - it->first,
                       m.captured(1) + m.captured(3) + QStringLiteral(" AS ") + m.captured(2) + m.captured(4));
    }
    return result;
}

}

namespace SqliteDialect {

std::optional<TDbStatement> Translate(const QString& aSql, const TSession& aSession)
{
    static const QRegularExpression kSession =
        Pattern(QStringLiteral(R"(select\s+login_time\s*,\s*spid\s+from\s+master\.\.sysprocesses\s+)"
                               R"(where\s+spid\s*=\s*@@spid)"));
    static const QRegularExpression kServerName = Pattern(QStringLiteral(R"(select\s+@@servername)"));
    static const QRegularExpression kRowCount = Pattern(QStringLiteral(R"(select\s+@@rowcount(?:\s+as\s+(\w+))?)"));
    static const QRegularExpression kExists =
        Pattern(QStringLiteral(R"(select\s+case\s+when\s+object_id\s*\(\s*)") + kQuotedContent
                + QStringLiteral(R"(\s*\)\s+is\s+null\s+then\s+0\s+else\s+1\s+end\s+as\s+(\w+))"));
    static const QRegularExpression kDrop = Pattern(QStringLiteral(R"(if\s+not\s+object_id\s*\(\s*)") + kQuotedContent
                                                    + QStringLiteral(R"(\s*\)\s+is\s+null\s+drop\s+table\s+\S+)"));
    static const QRegularExpression kColumns =
        Pattern(QStringLiteral(R"(select\s+name\s+from\s+sys\.columns\s+where\s+object_id\s*=\s*)"
                               R"(object_id\s*\(\s*)")
                + kQuotedContent + QStringLiteral(R"(\s*\)\s+order\s+by\s+column_id)"));

    // Each form is tried only on a text holding a word its pattern spells out in full (case aside): a
    // text without it cannot match. Every form holds "@@" or "object_id", so a text with neither an
    // "@" nor an "_" (characters that have no other case) is none of them; that one fast scan is all
    // the other statements of a run cost.
    if (!aSql.contains(u'@') && !aSql.contains(u'_'))
        return std::nullopt;
    const auto has = [&aSql](QLatin1String aWord) { return aSql.contains(aWord, Qt::CaseInsensitive); };
    QRegularExpressionMatch m;
    if (has(QLatin1String("@@spid")) && kSession.match(aSql).hasMatch())
        return Statement(QStringLiteral("select ? as login_time, ? as spid"),
                         {DbValues::IsoDateTime(aSession.fLoginTime), aSession.fProcessId});
    if (has(QLatin1String("@@servername")) && kServerName.match(aSql).hasMatch())
        return Statement(QStringLiteral("select 'sqlite' as ServerName"));
    if (has(QLatin1String("@@rowcount")) && (m = kRowCount.match(aSql)).hasMatch()) {
        QString name = m.captured(1).isEmpty() ? QStringLiteral("RowCount") : m.captured(1);
        return Statement(QStringLiteral("select changes() as ") + QuotedIdentifier(name));
    }
    if (has(QLatin1String("object_id")) && (m = kExists.match(aSql)).hasMatch()) {
        const QString name = ObjectName(m.captured(1));
        return Statement(QStringLiteral("select case when exists(select 1 from sqlite_master where name=? collate "
                                        "nocase union all select 1 from sqlite_temp_master where name=? collate "
                                        "nocase) then 1 else 0 end as ")
                             + QuotedIdentifier(m.captured(2)),
                         {name, name});
    }
    if (has(QLatin1String("object_id")) && (m = kDrop.match(aSql)).hasMatch())
        return Statement(QStringLiteral("drop table if exists ") + QuotedIdentifier(ObjectName(m.captured(1))));
    if (has(QLatin1String("sys.columns")) && (m = kColumns.match(aSql)).hasMatch())
        return Statement(QStringLiteral("select name from pragma_table_info(?) order by cid"),
                         {ObjectName(m.captured(1))});
    return std::nullopt;
}

const std::vector<TRewriteRule>& RewriteRules()
{
    static const std::vector<TRewriteRule> kRules = {
        {"alias", RewriteAliases},
    };
    return kRules;
}

QString Rewrite(const QString& aSql)
{
    QString sql = aSql;
    for (const TRewriteRule& rule : RewriteRules())
        sql = rule.fApply(sql);
    return sql;
}

}
