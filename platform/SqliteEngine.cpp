// The embedded engine: a registry kept in an SQLite file.
#include "DbEngines.h"

#include "BackOfficeDialect.h"
#include "BackOfficeFunctions.h"
#include "DbValues.h"
#include "Exception.h"
#include "QtSqlEngine.h"
#include "SqliteDialect.h"
#include "SqliteNumbering.h"
#include "SqliteStatement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace {

// Date-times travel as text yyyy-mm-ddThh:nn:ss.zzz, so that they compare like the quoted literals
// of the queries; money travels as its exact decimal text.
QVariant SqliteValue(const QVariant& aValue)
{
    if (DbValues::IsNull(aValue))
        return aValue;
    const QMetaType type = aValue.metaType();
    if (type == QMetaType::fromType<TDateTime>() || type == QMetaType::fromType<QDateTime>()
        || type == QMetaType::fromType<QDate>())
        return DbValues::IsoDateTime(DbValues::ToDateTime(aValue));
    if (type == QMetaType::fromType<Currency>())
        return aValue.value<Currency>().ToString();
    return aValue;
}

// The connection's own SQLite handle, which the Qt driver lends.
sqlite3* HandleOf(const QSqlDatabase& aDatabase)
{
    const QVariant handle = aDatabase.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 || !aDatabase.isOpen())
        throw Exception(QStringLiteral("Connection is not open"));
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Raises a failure of the Qt driver on aDatabase, worded as RaiseSqliteFailure words SQLite's own.
[[noreturn]] void RaiseSqlite(const QSqlDatabase& aDatabase, const QSqlError& aError)
{
    RaiseSqliteFailure(HandleOf(aDatabase), aError.nativeErrorCode().toInt());
    TQtSqlEngine::Raise(aError);
}

// The sessions of one process are told apart by their login times, as the server tells its sessions
// apart: each connection logs in at a later millisecond than the one before it.
// The login times of the sessions of this process that are connected.
class TLiveSessions
{
public:
    static TLiveSessions& Instance()
    {
        static TLiveSessions sessions;
        return sessions;
    }

    TDateTime Open()
    {
        const std::lock_guard<std::mutex> guard(fLock);
        fLast = std::max(fLast + 1, QDateTime::currentMSecsSinceEpoch());
        const TDateTime login = TDateTime::FromQDateTime(QDateTime::fromMSecsSinceEpoch(fLast));
        fLive.insert(DbValues::IsoDateTime(login));
        return login;
    }
    void Close(TDateTime aLogin)
    {
        const std::lock_guard<std::mutex> guard(fLock);
        fLive.remove(DbValues::IsoDateTime(aLogin));
    }
    bool Live(const QString& aLogin)
    {
        const std::lock_guard<std::mutex> guard(fLock);
        return fLive.contains(aLogin);
    }

private:
    std::mutex fLock;
    qint64 fLast = 0;
    QSet<QString> fLive;
};

// Reads rows straight from SQLite, one at a time: a result of a million rows never sits in memory,
// and a text is turned into UTF-16 only when it is read as a string. The record count is asked of
// the database separately, and going back to the first row runs the statement again. The statement
// is finalised with the cursor, which the connection's datasets let go of before it closes.
class TSqliteCursor : public TDbCursor
{
public:
    TSqliteCursor(sqlite3* aDatabase, TDbStatement aStatement)
        : fDatabase(aDatabase), fStatement(std::move(aStatement)), fRows(aDatabase, fStatement.fText.PositionalSql())
    {
        // Refused before it runs: a statement that returns no rows changes nothing here.
        if (fRows.ColumnCount() == 0)
            throw Exception(QStringLiteral("CommandText does not return a result set"));
        fRows.BindAll(Bindings());
        fFieldNames = fRows.ColumnNames();
    }

    const QStringList& FieldNames() const override { return fFieldNames; }

    bool Next() override
    {
        if (fAtEnd)
            return false;
        // A failing step ends the rows; past the last one the statement has let go of its read lock.
        fOnRow = false;
        fAtEnd = true;
        fOnRow = fRows.Step();
        fAtEnd = !fOnRow;
        return fOnRow;
    }

    QVariant Value(int aIndex) const override { return fOnRow ? fRows.Value(aIndex) : QVariant(); }

    QByteArray Utf8(int aIndex) const override
    {
        if (fOnRow)
            if (std::optional<QByteArray> stored = fRows.StoredUtf8(aIndex))
                return *std::move(stored);
        return TDbCursor::Utf8(aIndex);
    }

    int RecordCount() override
    {
        if (!fRecordCount)
            fRecordCount = CountRows();
        return *fRecordCount;
    }

    void Rewind() override
    {
        fRows.Reset();
        fOnRow = fAtEnd = false;
    }

private:
    std::vector<QVariant> Bindings() const
    {
        std::vector<QVariant> values;
        values.reserve(fStatement.fBindings.size());
        for (const TDbParam& binding : fStatement.fBindings)
            values.push_back(SqliteValue(binding.value));
        return values;
    }

    int CountRows() const
    {
        TSqliteStatement count(fDatabase, QStringLiteral("select count(*) from (") + fStatement.fText.PositionalSql()
                                              + QStringLiteral("\n)"));
        count.BindAll(Bindings());
        return count.Step() ? count.Value(0).toInt() : 0;
    }

    sqlite3* fDatabase;
    TDbStatement fStatement;
    TSqliteStatement fRows;
    QStringList fFieldNames;
    std::optional<int> fRecordCount;
    bool fOnRow = false;
    bool fAtEnd = false;
};

class TSqliteCommand : public TDbPreparedCommand
{
public:
    TSqliteCommand(const QSqlDatabase& aDatabase, const QString& aSql) : fDatabase(aDatabase), fQuery(aDatabase)
    {
        if (!fQuery.prepare(aSql))
            RaiseSqlite(fDatabase, fQuery.lastError());
    }

    // For a statement the dialect answers, with the values it brought.
    TSqliteCommand(const QSqlDatabase& aDatabase, const TDbStatement& aStatement)
        : TSqliteCommand(aDatabase, aStatement.fText.PositionalSql())
    {
        fFixedBindings = aStatement.fBindings;
    }

    int Execute(const std::vector<TDbParam>& aBindings) override
    {
        TQtSqlEngine::BindAll(fQuery, fFixedBindings ? *fFixedBindings : aBindings, SqliteValue);
        if (!fQuery.exec())
            RaiseSqlite(fDatabase, fQuery.lastError());
        int affected = fQuery.numRowsAffected();
        fQuery.finish();
        return affected;
    }

private:
    QSqlDatabase fDatabase;
    QSqlQuery fQuery;
    std::optional<std::vector<TDbParam>> fFixedBindings;
};

class TSqliteEngine : public TQtSqlEngine
{
public:
    explicit TSqliteEngine(QString aFileName) : TQtSqlEngine(QStringLiteral("QSQLITE")), fFileName(std::move(aFileName))
    {
    }
    ~TSqliteEngine() override { Close(); }

    void Open() override
    {
        QFileInfo file(fFileName);
        if (fFileName.isEmpty() || !file.isFile())
            throw Exception(QStringLiteral("Database file \"%1\" not found").arg(fFileName));
        QSqlDatabase db = Database();
        db.setDatabaseName(file.absoluteFilePath());
        // Another connection's write lock is waited for: the numbering batches of two tills that
        // keep handing out numbers take turns, and a wait of a few seconds may starve.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs));
        OpenDatabase();
        // Opening does not read the file; the first query tells whether it is a database at all.
        bool valid = false;
        QSqlError error;
        {
            QSqlQuery probe(db);
            valid = probe.exec(QStringLiteral("select count(*) from sqlite_master"));
            error = probe.lastError();
        }
        if (!valid) {
            try {
                RaiseSqlite(db, error);
            } catch (...) {
                Close();
                throw;
            }
        }
        fSession.fLoginTime = TLiveSessions::Instance().Open();
        fLoggedIn = true;
        fSession.fProcessId = QCoreApplication::applicationPid();
        fBackOffice = ReadsAsBackOffice();
        if (fBackOffice)
            PrepareBackOffice();
        else
            KeepInWalMode();
    }

    std::unique_ptr<TDbCursor> OpenCursor(const TDbStatement& aStatement) override
    {
        // The numbering batches go before any rewriting: no dialect rule may touch them.
        if (auto answer = SqliteNumbering::Answer(*this, Database(), aStatement.fText.Sql()))
            return answer;
        if (auto translated = SqliteDialect::Translate(aStatement.fText.Sql(), fSession))
            return std::make_unique<TSqliteCursor>(Handle(), std::move(*translated));
        return std::make_unique<TSqliteCursor>(Handle(), Rewritten(aStatement));
    }

    std::unique_ptr<TDbPreparedCommand> PrepareCommand(const TDbSqlText& aText, int) override
    {
        // A local file has no server to wait for: the command time-out has nothing to bound.
        if (auto translated = SqliteDialect::Translate(aText.Sql(), fSession))
            return std::make_unique<TSqliteCommand>(Database(), *translated);
        return std::make_unique<TSqliteCommand>(Database(), RewrittenText(aText).PositionalSql());
    }

    // A write transaction takes the file's write lock as it begins, waiting its turn behind another
    // writer. Begun deferred, it would take the lock only at its first write, after its reads, and
    // SQLite refuses that at once whenever another writer holds the lock, since the two could wait
    // for each other.
    void BeginTransaction() override { Exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void CommitTransaction() override { Exec(QStringLiteral("COMMIT")); }

    void Close() override
    {
        if (fLoggedIn)
            TLiveSessions::Instance().Close(fSession.fLoginTime);
        fLoggedIn = false;
        TQtSqlEngine::Close();
    }

private:
    void Exec(const QString& aSql)
    {
        QSqlQuery query(Database());
        if (!query.exec(aSql))
            RaiseSqlite(Database(), query.lastError());
    }

    // A registry that may be written is kept in WAL mode: a reader, an export, then reads what was
    // committed when it began without holding the tills' writes back, and a writer waits only for
    // another writer. The mode stays with the file. Switching needs the file to itself for a moment:
    // while another connection has it open in the old mode, the switch is left to a later opening
    // rather than waited for. A back office keeps the mode it was made with.
    void KeepInWalMode()
    {
        sqlite3* handle = Handle();
        if (sqlite3_db_readonly(handle, "main") != 0)
            return;
        sqlite3_busy_timeout(handle, 0);
        try {
            TSqliteStatement(handle, QStringLiteral("PRAGMA journal_mode=WAL")).Step();
        } catch (const Exception&) {
            // Left to a later opening, as said above.
        }
        sqlite3_busy_timeout(handle, kSqliteBusyTimeoutMs);
    }

    bool ReadsAsBackOffice()
    {
        QSqlQuery query(Database());
        TQtSqlEngine::ExecDirect(query, QStringLiteral("PRAGMA application_id"));
        return query.next() && query.value(0).toInt() == BackOfficeDialect::kApplicationId;
    }

    sqlite3* Handle() const { return HandleOf(Database()); }

    // The back office's functions, and the text columns the "+" rule tells concatenations by.
    void PrepareBackOffice()
    {
        BackOfficeDialect::InstallFunctions(Handle());
        fDialect.fSessionId = fSession.fProcessId;
        fDialect.fSessionLive = [](const QString& aLogin) { return TLiveSessions::Instance().Live(aLogin); };
        QSqlQuery query(Database());
        TQtSqlEngine::ExecDirect(query, QStringLiteral("select lower(c.name) from sqlite_master t, "
                                                       "pragma_table_info(t.name) c where t.type='table' and "
                                                       "(upper(c.type) like '%CHAR%' or upper(c.type) like '%TEXT%' "
                                                       "or upper(c.type) like '%CLOB%')"));
        while (query.next())
            fDialect.fTextColumns.insert(query.value(0).toString());
    }

    // The rules every statement on a file goes through, then, on a back office, the back office's own.
    TDbSqlText RewrittenText(const TDbSqlText& aText) const
    {
        const QString common = SqliteDialect::Rewrite(aText.Sql());
        QString rewritten = fBackOffice ? BackOfficeDialect::Rewrite(common, fDialect) : common;
        // Most statements come through unchanged: their parameters need not be read again.
        return rewritten == aText.Sql() ? aText : TDbSqlText(std::move(rewritten));
    }

    TDbStatement Rewritten(TDbStatement aStatement) const
    {
        aStatement.fText = RewrittenText(aStatement.fText);
        return aStatement;
    }

    QString fFileName;
    SqliteDialect::TSession fSession;
    bool fLoggedIn = false;
    bool fBackOffice = false;
    BackOfficeDialect::TContext fDialect;
};

}

std::unique_ptr<TDbEngine> CreateSqliteEngine(const QString& aFileName)
{
    return std::make_unique<TSqliteEngine>(aFileName);
}
