/*
 * Gives back-office tests one server that is either scripted or real. It is real only when the
 * test asks for it and SAFT_TEST_MSSQL holds a connection string. In real mode every connection
 * the code opens comes from a replaced engine factory that wraps an ODBC engine in a recording
 * engine. That engine writes each statement and transaction step to one shared log. Expect then
 * only queues statement texts, and the destructor compares log and queue entry by entry. Tables
 * and functions a test needs are made through a separate setup engine that is not recorded, and
 * are dropped at the end.
 */
#include "BackOfficeServer.h"

#include "DbEngines.h"
#include "DbValues.h"
#include "Exception.h"

#include <gtest/gtest.h>

namespace {

QString RealConnectionString()
{
    return qEnvironmentVariable("SAFT_TEST_MSSQL");
}

// A real engine that writes down every statement it is given.
class TRecordingEngine : public TDbEngine
{
public:
    TRecordingEngine(std::unique_ptr<TDbEngine> aInner, std::shared_ptr<QStringList> aLog)
        : fInner(std::move(aInner)), fLog(std::move(aLog))
    {
    }
    void Open() override { fInner->Open(); }
    void Close() override { fInner->Close(); }
    bool IsOpen() const override { return fInner->IsOpen(); }
    // The statement is logged before it runs, so a statement that fails still shows in the
    // comparison.
    std::unique_ptr<TDbCursor> OpenCursor(const TDbStatement& aStatement) override
    {
        *fLog << aStatement.fText.Sql();
        return fInner->OpenCursor(aStatement);
    }
    std::unique_ptr<TDbPreparedCommand> PrepareCommand(const TDbSqlText& aText, int aTimeout) override
    {
        // Commands are logged when executed, not when prepared, so a command run twice appears
        // twice in the log.
        return std::make_unique<TRecordingCommand>(fInner->PrepareCommand(aText, aTimeout), aText.Sql(), fLog);
    }
    void BeginTransaction() override
    {
        *fLog << TScriptedSqlServer::kBegin;
        fInner->BeginTransaction();
    }
    void CommitTransaction() override
    {
        *fLog << TScriptedSqlServer::kCommit;
        fInner->CommitTransaction();
    }
    void RollbackTransaction() override
    {
        *fLog << TScriptedSqlServer::kRollback;
        fInner->RollbackTransaction();
    }

private:
    struct TRecordingCommand : TDbPreparedCommand
    {
        TRecordingCommand(std::unique_ptr<TDbPreparedCommand> aInner, QString aSql, std::shared_ptr<QStringList> aLog)
            : fInner(std::move(aInner)), fSql(std::move(aSql)), fLog(std::move(aLog))
        {
        }
        int Execute(const std::vector<TDbParam>& aBindings) override
        {
            *fLog << fSql;
            return fInner->Execute(aBindings);
        }
        std::unique_ptr<TDbPreparedCommand> fInner;
        QString fSql;
        std::shared_ptr<QStringList> fLog;
    };

    std::unique_ptr<TDbEngine> fInner;
    std::shared_ptr<QStringList> fLog;
};

}

struct TBackOfficeServer::TRealServer
{
    // The setup engine is made directly and before the factory is swapped, so its statements never
    // reach the log. The factory copies the shared log pointer, and the previous factory is kept
    // for restoring.
    TRealServer() : fSetup(CreateOdbcEngine(RealConnectionString()))
    {
        fSetup->Open();
        fPrevious = TDbConnection::InstallEngineFactory([log = fLog](const TDbConnectionSettings&) {
            return std::make_unique<TRecordingEngine>(CreateOdbcEngine(RealConnectionString()), log);
        });
    }

    ~TRealServer()
    {
        // The previous factory is restored first, then the test's objects are dropped, and only
        // then are the logs compared.
        TDbConnection::InstallEngineFactory(std::move(fPrevious));
        for (const QString& drop : fDrops)
            Run(drop);
        // Comparing up to the longer list reports missing and extra statements. QStringList::value
        // yields an empty string past the end.
        const qsizetype n = std::max(fExpected.size(), fLog->size());
        for (qsizetype i = 0; i < n; ++i)
            if (!ScriptedStatementMatches(fExpected.value(i), fLog->value(i)))
                ADD_FAILURE() << "Statement " << i + 1 << " differs\n  expected: " << fExpected.value(i).toStdString()
                              << "\n  sent:     " << fLog->value(i).toStdString();
    }

    // Makes a table or function of the test: drops what is left from an earlier run, creates it,
    // and drops it again afterwards.
    void Make(const QString& aKind, const QString& aName, const QString& aCreate)
    {
        // For Make("table", "T1", ...) this gives "if not object_id('T1') is null drop table T1",
        // which succeeds whether or not T1 exists.
        const QString drop = QStringLiteral("if not object_id('%1') is null drop %2 %1").arg(aName, aKind);
        Run(drop);
        Run(aCreate);
        fDrops << drop;
    }

    void Run(const QString& aSql)
    {
        try {
            // A failing setup statement is a non-fatal test failure, so later setup and the
            // comparison still run.
            fSetup->PrepareCommand(TDbSqlText(aSql), 0)->Execute({});
        } catch (const Exception& e) {
            ADD_FAILURE() << "Setup statement failed: " << aSql.toStdString() << "\n  " << e.what();
        }
    }

    std::unique_ptr<TDbEngine> fSetup;
    std::shared_ptr<QStringList> fLog = std::make_shared<QStringList>();
    QStringList fExpected;
    QStringList fDrops;   // what the test made, undone afterwards
    TDbConnection::TEngineFactory fPrevious;
};

TBackOfficeServer::TBackOfficeServer(bool aReal)
{
    // A test asking for a real server falls back to the scripted one when no connection string is
    // given.
    if (aReal && RealServerGiven())
        fReal = std::make_unique<TRealServer>();
    else
        fScripted = std::make_unique<TScriptedSqlServer>();
}

TBackOfficeServer::~TBackOfficeServer() = default;

bool TBackOfficeServer::RealServerGiven()
{
    return !RealConnectionString().isEmpty();
}

void TBackOfficeServer::Expect(const QString& aSql, TScriptedRows aRows)
{
    // In real mode the rows are not used: the database answers, and only the statement text is
    // checked.
    if (fReal)
        fReal->fExpected << aSql;
    else
        fScripted->Expect(aSql, std::move(aRows));
}

void TBackOfficeServer::ExpectFailure(const QString& aSql, const QString& aMessage)
{
    if (fReal)
        fReal->fExpected << aSql;
    else
        fScripted->ExpectFailure(aSql, aMessage);
}

void TBackOfficeServer::ExpectConnect()
{
    // The scripted answer gives the login time and kSpid for the connect query.
    Expect(QStringLiteral("select login_time,spid from master..sysprocesses where spid=@@spid"),
           {{"login_time", "spid"}, {{QVariant::fromValue(LoginTime()), kSpid}}});
}

void TBackOfficeServer::RefuseConnection(const QString& aMessage)
{
    // A real server cannot be told to refuse, so this does nothing in real mode.
    if (fScripted)
        fScripted->RefuseConnection(aMessage);
}

void TBackOfficeServer::Table(const QString& aName, const QString& aColumns, const QStringList& aValues)
{
    // Tables and functions are made only on a real server. A scripted test gives its rows through
    // Expect instead.
    if (!fReal)
        return;
    fReal->Make(QStringLiteral("table"), aName, QStringLiteral("create table %1 (%2)").arg(aName, aColumns));
    // Each entry of aValues becomes one insert, e.g. "insert T1 values (1,'A')".
    for (const QString& values : aValues)
        fReal->Run(QStringLiteral("insert %1 values (%2)").arg(aName, values));
}

void TBackOfficeServer::Function(const QString& aName, const QString& aDefinition)
{
    if (!fReal)
        return;
    fReal->Make(QStringLiteral("function"), aName, QStringLiteral("create function %1 %2").arg(aName, aDefinition));
}

void TBackOfficeServer::Setup(const QString& aSql)
{
    if (fReal)
        fReal->Run(aSql);
}

const TDbConnectionSettings& TBackOfficeServer::LastSettings() const
{
    // In real mode no settings are recorded, so an empty static default is returned.
    static const TDbConnectionSettings kNone;
    return fScripted ? fScripted->LastSettings() : kNone;
}

int TBackOfficeServer::Connections() const
{
    return fScripted ? fScripted->Connections() : 0;
}

const std::vector<TScriptedCall>& TBackOfficeServer::Calls() const
{
    static const std::vector<TScriptedCall> kNone;
    return fScripted ? fScripted->Calls() : kNone;
}

// Picks the statement text by mode: the real-server form when IsReal holds, else the scripted one.
QString TBackOfficeServer::ScriptedOr(const QString& aScripted, const QString& aRealPattern) const
{
    return IsReal() ? aRealPattern : aScripted;
}
