/*
 * Turns a back-office T-SQL statement into SQLite text. Mask moves every quoted literal into
 * fLiterals and leaves a numbered mark in its place. Rewrite passes the masked text through each
 * entry of Rules in turn, each rule getting the previous rule's output, and Unmask puts the
 * literals back. The rules are regular-expression rewrites, case-insensitive, plus small scanners
 * that match parentheses and split call arguments. Their order matters: Concatenation still sees
 * the dbo. prefix that OwnerPrefix later removes, and SelectInto still sees bare #names before
 * TemporaryNames quotes them.
 */
#include "BackOfficeDialect.h"

#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace BackOfficeDialect {

namespace {

// These two code units bracket a literal's index in the masked text; the + scanners treat them as
// a text operand.
constexpr QChar kMaskStart = QChar(0x01);
constexpr QChar kMaskEnd = QChar(0x02);

QRegularExpression Regex(const QString& aPattern)
{
    // Dot-matches-everything lets patterns such as SelectInto's span statements written over
    // several lines.
    return QRegularExpression(aPattern, QRegularExpression::CaseInsensitiveOption
                                            | QRegularExpression::DotMatchesEverythingOption);
}

bool IsNameChar(QChar c)
{
    // These characters make dbo.fn, #tmp and @var each one name when scanning around a +.
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'#' || c == u'@' || c == u'$';
}

// The index of the parenthesis closing the one at aOpen; -1 when it is never closed.
qsizetype ClosingParen(const QString& aSql, qsizetype aOpen)
{
    // Parentheses inside literals are masked away, so they cannot disturb the count.
    // ClosingParen("f(a(b))", 1) gives 6.
    int depth = 0;
    for (qsizetype i = aOpen; i < aSql.size(); ++i) {
        if (aSql[i] == u'(')
            ++depth;
        else if (aSql[i] == u')' && --depth == 0)
            return i;
    }
    return -1;
}

qsizetype OpeningParen(const QString& aSql, qsizetype aClose)
{
    int depth = 0;
    // The mirror of ClosingParen: OpeningParen("f(a(b))", 6) gives 1.
    for (qsizetype i = aClose; i >= 0; --i) {
        if (aSql[i] == u')')
            ++depth;
        else if (aSql[i] == u'(' && --depth == 0)
            return i;
    }
    return -1;
}

// The arguments of a call, split at the commas outside parentheses.
QStringList Arguments(const QString& aInside)
{
    QStringList arguments;
    int depth = 0;
    qsizetype start = 0;
    // "a, f(b,c), d" splits into three arguments, because the comma inside f(...) has depth 1. An
    // empty inside gives one empty argument.
    for (qsizetype i = 0; i < aInside.size(); ++i) {
        if (aInside[i] == u'(')
            ++depth;
        else if (aInside[i] == u')')
            --depth;
        else if (aInside[i] == u',' && depth == 0) {
            arguments << aInside.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    arguments << aInside.mid(start).trimmed();
    return arguments;
}

// Replaces every call of the function aName by what aReplace makes of its arguments; a call it
// answers with a null string is left alone. Calls inside the arguments are replaced too.
QString ReplaceCalls(QString aSql, const QString& aName,
                     const std::function<QString(const QStringList& aArguments)>& aReplace)
{
    // The lookbehind rejects names such as myconvert( or x.convert(, so only the function itself
    // matches.
    const QRegularExpression call = Regex(QStringLiteral(R"((?<![\w.#@$])%1\s*\()").arg(aName));
    qsizetype from = 0;
    QRegularExpressionMatch m;
    while ((m = call.match(aSql, from)).hasMatch()) {
        const qsizetype open = m.capturedEnd() - 1;
        const qsizetype close = ClosingParen(aSql, open);
        // An unclosed call ends the scan, leaving it and every later call as they are.
        if (close < 0)
            break;
        const QString replacement = aReplace(Arguments(aSql.mid(open + 1, close - open - 1)));
        if (!replacement.isNull())
            aSql.replace(m.capturedStart(), close + 1 - m.capturedStart(), replacement);
        // The search resumes one past the call's start, so calls nested in its arguments, now
        // inside the replacement, are found on later passes.
        from = m.capturedStart() + 1;
    }
    return aSql;
}

QString Replaced(const QString& aSql, const QString& aPattern, const QString& aReplacement)
{
    return QString(aSql).replace(Regex(aPattern), aReplacement);
}

// --- What a "+" adds up: text to text is a concatenation on SQL Server.

const QStringList kTextFunctions = {QStringLiteral("substring"), QStringLiteral("substr"), QStringLiteral("rtrim"),
                                    QStringLiteral("ltrim"),     QStringLiteral("upper"),  QStringLiteral("lower"),
                                    QStringLiteral("left"),      QStringLiteral("right"),  QStringLiteral("replace")};

bool IsTextName(const QString& aName, bool aCalled, const TContext& aContext)
{
    const QString name = aName.toLower();
    // A call counts as text when it is a dbo. user function or one of the listed text functions; a
    // column counts by the last part of a.b, compared lower-case.
    if (aCalled)
        return name.startsWith(QLatin1String("dbo.")) || kTextFunctions.contains(name);
    return aContext.fTextColumns.contains(name.section(u'.', -1));
}

bool TextOnTheLeft(const QString& aSql, qsizetype aPlus, const TContext& aContext)
{
    qsizetype i = aPlus - 1;
    while (i >= 0 && aSql[i].isSpace())
        --i;
    if (i < 0)
        return false;
    // A literal just before the + is text by definition.
    if (aSql[i] == kMaskEnd)
        return true;
    bool called = false;
    // For "rtrim(x) + ..." the scan jumps to the matching ( and reads the name before it as a
    // called function. A bare "(a)" has no name there and counts as not text.
    if (aSql[i] == u')') {
        i = OpeningParen(aSql, i) - 1;
        while (i >= 0 && aSql[i].isSpace())
            --i;
        called = true;
    }
    const qsizetype end = i + 1;
    while (i >= 0 && IsNameChar(aSql[i]))
        --i;
    return end > i + 1 && IsTextName(aSql.mid(i + 1, end - i - 1), called, aContext);
}

bool TextOnTheRight(const QString& aSql, qsizetype aPlus, const TContext& aContext)
{
    qsizetype i = aPlus + 1;
    while (i < aSql.size() && aSql[i].isSpace())
        ++i;
    if (i < aSql.size() && aSql[i] == kMaskStart)
        return true;
    const qsizetype start = i;
    while (i < aSql.size() && IsNameChar(aSql[i]))
        ++i;
    const QString name = aSql.mid(start, i - start);
    while (i < aSql.size() && aSql[i].isSpace())
        ++i;
    // A name followed by ( is judged as a call, e.g. "+ upper(b)"; anything else must be a known
    // text column.
    return !name.isEmpty() && IsTextName(name, i < aSql.size() && aSql[i] == u'(', aContext);
}

// --- The rules.

// The lock table's liveness test of a holder: a session of this process is alive while it is
// connected; another process while it runs on this machine.
QString Liveness(const TMaskedSql& aSql, const TContext& aContext)
{
    // Only this exact query shape is rewritten; group 2 is the index of the masked login-time
    // literal.
    static const QRegularExpression query =
        Regex(QStringLiteral(R"(^\s*select\s+spid\s+from\s+master\.\.sysprocesses\s+where\s+spid\s*=\s*(\d+)\s+)"
                             R"(and\s+login_time\s*=\s*\x01(\d+)\x02\s*$)"));
    const QRegularExpressionMatch m = query.match(aSql.fSql);
    if (!m.hasMatch())
        return aSql.fSql;
    const qint64 pid = m.captured(1).toLongLong();
    QString login = aSql.fLiterals.value(m.captured(2).toInt());
    // Drops the surrounding quotes from the literal.
    login = login.mid(1, login.size() - 2);
    // For this process's own session the callback decides, and an unset callback counts as dead;
    // any other id is looked up as a process on this machine.
    const bool alive =
        pid == aContext.fSessionId ? aContext.fSessionLive && aContext.fSessionLive(login) : ProcessRunning(pid);
    // "select 42 as spid where 1" returns one row when alive, and "where 0" returns none, the same
    // row count the sysprocesses query would give.
    return QStringLiteral("select %1 as spid where %2").arg(pid).arg(alive ? 1 : 0);
}

QString SelectInto(const TMaskedSql& aSql, const TContext&)
{
    // "select a, b into #t from x" becomes "CREATE TEMP TABLE #t AS SELECT a, b from x"; the lazy
    // select list stops at the first "into #name".
    return Replaced(aSql.fSql, QStringLiteral(R"(^\s*select\s+(.*?)\s+into\s+(#\w+)\s+(from\s.*)$)"),
                    QStringLiteral(R"(CREATE TEMP TABLE \2 AS SELECT \1 \3)"));
}

QString Concatenation(const TMaskedSql& aSql, const TContext& aContext)
{
    QString sql = aSql.fSql;
    // Scanning right to left, widening + to || never shifts the positions still to be scanned.
    // "name + 'x'" with name a text column becomes "name || 'x'"; numeric additions keep +.
    for (qsizetype i = sql.size() - 1; i >= 0; --i)
        if (sql[i] == u'+' && TextOnTheLeft(sql, i, aContext) && TextOnTheRight(sql, i, aContext))
            sql.replace(i, 1, QStringLiteral("||"));
    return sql;
}

// CONVERT(VARCHAR(n), x), CONVERT(DECIMAL(p,s), x) and CONVERT(DATETIME, x) of a yyyymmdd text;
// other forms stay and fail on the engine.
QString Convert(const TMaskedSql& aSql, const TContext&)
{
    static const QRegularExpression varchar = Regex(QStringLiteral(R"(^varchar\s*\(\s*(\d+)\s*\)$)"));
    static const QRegularExpression decimal = Regex(QStringLiteral(R"(^decimal\s*\(\s*\d+\s*,\s*(\d+)\s*\)$)"));
    static const QRegularExpression datetime = Regex(QStringLiteral(R"(^datetime$)"));
    return ReplaceCalls(aSql.fSql, QStringLiteral("convert"), [](const QStringList& aArguments) {
        // Only two-argument forms are handled; a call with a style argument is left unchanged.
        if (aArguments.size() != 2)
            return QString();
        const QString& type = aArguments[0];
        const QString& value = aArguments[1];
        QRegularExpressionMatch m;
        // CONVERT(DECIMAL(10,2), x) gives round(cast(x as real),2), and CONVERT(VARCHAR(5), x)
        // gives substr(cast(x as text),1,5).
        if ((m = decimal.match(type)).hasMatch())
            return QStringLiteral("round(cast(%1 as real),%2)").arg(value, m.captured(1));
        if ((m = varchar.match(type)).hasMatch())
            return QStringLiteral("substr(cast(%1 as text),1,%2)").arg(value, m.captured(1));
        // The value is placed three times, and its first eight characters are read as year, month
        // and day to build an ISO date-time text.
        if (datetime.match(type).hasMatch())
            return QStringLiteral("(substr(%1,1,4)||'-'||substr(%1,5,2)||'-'||substr(%1,7,2)||'T00:00:00.000')")
                .arg(value);
        return QString();
    });
}

// SQL Server compares texts without their trailing blanks.
QString Substring(const TMaskedSql& aSql, const TContext&)
{
    return ReplaceCalls(aSql.fSql, QStringLiteral("substring"), [](const QStringList& aArguments) {
        // substring(a,1,3) becomes rtrim(substr(a,1,3)), with all arguments passed through in
        // their order.
        return QStringLiteral("rtrim(substr(%1))").arg(aArguments.join(u','));
    });
}

QString IsNull(const TMaskedSql& aSql, const TContext&)
{
    // The captured group keeps any blanks and the opening parenthesis, so only the name changes.
    return Replaced(aSql.fSql, QStringLiteral(R"((?<![\w.#@$])isnull(\s*\())"), QStringLiteral(R"(ifnull\1)"));
}

QString OwnerPrefix(const TMaskedSql& aSql, const TContext&)
{
    // The lookbehind leaves a.dbo.x and names ending in dbo untouched; only a leading dbo. is
    // dropped.
    return Replaced(aSql.fSql, QStringLiteral(R"((?<![\w.#@$])dbo\.)"), QString());
}

QString InsertInto(const TMaskedSql& aSql, const TContext&)
{
    // Only at the start of the statement: "insert #t (a) values ..." becomes "insert into #t (a)
    // values ...".
    return Replaced(aSql.fSql, QStringLiteral(R"(^(\s*)insert\s+(?!into\b)([\w#]+)\s*\()"),
                    QStringLiteral(R"(\1insert into \2 ()"));
}

QString DeleteFrom(const TMaskedSql& aSql, const TContext&)
{
    // "delete t where ..." or a bare "delete t" gains FROM; any other continuation is left alone.
    return Replaced(aSql.fSql, QStringLiteral(R"(^(\s*)delete\s+(?!from\b)([\w#]+)(\s+where\b|\s*$))"),
                    QStringLiteral(R"(\1delete from \2\3)"));
}

QString SessionId(const TMaskedSql& aSql, const TContext& aContext)
{
    // @@SPID becomes the session id as a number literal, matched case-insensitively.
    return Replaced(aSql.fSql, QStringLiteral(R"(@@spid\b)"), QString::number(aContext.fSessionId));
}

QString TemporaryNames(const TMaskedSql& aSql, const TContext&)
{
    // "#t" becomes "\"#t\"", an identifier SQLite accepts. The lookbehind skips names already
    // quoted and a # inside another name.
    return Replaced(aSql.fSql, QStringLiteral(R"((?<![\w"#])(#\w+))"), QStringLiteral(R"("\1")"));
}

}

const std::vector<TRuleEntry>& Rules()
{
    // Built once, on first call; Rewrite runs them top to bottom.
    static const std::vector<TRuleEntry> rules = {
        {QStringLiteral("lock holder liveness"), Liveness},
        {QStringLiteral("SELECT ... INTO #table"), SelectInto},
        {QStringLiteral("+ between texts"), Concatenation},
        {QStringLiteral("CONVERT"), Convert},
        {QStringLiteral("SUBSTRING"), Substring},
        {QStringLiteral("isnull"), IsNull},
        {QStringLiteral("dbo. prefix"), OwnerPrefix},
        {QStringLiteral("INSERT without INTO"), InsertInto},
        {QStringLiteral("DELETE without FROM"), DeleteFrom},
        {QStringLiteral("@@SPID"), SessionId},
        {QStringLiteral("#table names"), TemporaryNames},
    };
    return rules;
}

TMaskedSql Mask(const QString& aSql)
{
    TMaskedSql masked;
    masked.fSql.reserve(aSql.size());
    for (qsizetype i = 0; i < aSql.size(); ++i) {
        if (aSql[i] != u'\'') {
            masked.fSql += aSql[i];
            continue;
        }
        qsizetype end = i + 1;
        // A doubled quote inside a literal is stepped over as an escaped quote, so 'it''s' stays
        // one literal. An unterminated literal runs to the end of the text.
        while (end < aSql.size() && !(aSql[end] == u'\'' && (end + 1 >= aSql.size() || aSql[end + 1] != u'\'')))
            end += aSql[end] == u'\'' ? 2 : 1;
        // The mark carries the literal's index, so the first literal becomes 0x01 0 0x02.
        masked.fSql += kMaskStart + QString::number(masked.fLiterals.size()) + kMaskEnd;
        masked.fLiterals << aSql.mid(i, end + 1 - i);
        i = end;
    }
    return masked;
}

QString Unmask(const TMaskedSql& aSql)
{
    static const QRegularExpression mark(QStringLiteral("\\x01(\\d+)\\x02"));
    QString sql;
    qsizetype from = 0;
    for (auto it = mark.globalMatch(aSql.fSql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sql += QStringView(aSql.fSql).mid(from, m.capturedStart() - from).toString();
        // A mark whose index has no literal is replaced by an empty string.
        sql += aSql.fLiterals.value(m.captured(1).toInt());
        from = m.capturedEnd();
    }
    return sql + aSql.fSql.mid(from);
}

QString Rewrite(const QString& aSql, const TContext& aContext)
{
    TMaskedSql sql = Mask(aSql);
    for (const TRuleEntry& rule : Rules())
        sql.fSql = rule.fRewrite(sql, aContext);
    return Unmask(sql);
}

bool ProcessRunning(qint64 aProcessId)
{
    // Zero and negative ids are never reported running; on POSIX, kill with those would address
    // process groups rather than one process.
    if (aProcessId <= 0)
        return false;
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(aProcessId));
    // A process that cannot be opened counts as not running, even when it exists.
    if (!process)
        return false;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    // Signal 0 only probes. EPERM means the process exists but belongs to another user, so it
    // still counts as running.
    return kill(pid_t(aProcessId), 0) == 0 || errno == EPERM;
#endif
}

}
