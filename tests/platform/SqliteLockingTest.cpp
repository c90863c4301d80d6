// Two connections on one embedded file, as a till and a back-office program share a registry: a writer
// waits for the writer ahead of it, a reader holds no writer back (the file is kept in WAL mode), and a
// lock held for longer than a connection waits, or a folder that keeps WAL mode's files out, is
// reported as such.
#include "Dataset.h"
#include "DbCommand.h"
#include "DbConnection.h"
#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

class SqliteLocking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fFile = fDir.filePath(QStringLiteral("registry.db"));
        QFile f(fFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        auto connection = Connected();
        Run(*connection, "create table Notes (Id integer primary key, Owner text)");
    }

    std::unique_ptr<TDbConnection> Connected() const
    {
        auto connection = std::make_unique<TDbConnection>();
        connection->SetConnectionString(QStringLiteral("Data Source=sqlite;Initial Catalog=%1;").arg(fFile));
        connection->Open();
        return connection;
    }

    static void Run(TDbConnection& aConnection, const QString& aSql) { TDbCommand(aConnection, aSql).Execute(); }

    static int Count(TDbConnection& aConnection)
    {
        TDataset rows(aConnection);
        rows.SetSQL(QStringLiteral("select count(*) as n from Notes"));
        rows.Open();
        return rows.FieldByName(QStringLiteral("n")).AsInteger();
    }

    // What aAction raised: "busy: <message>" for a busy file, the message for any other error.
    static QString Failure(const std::function<void()>& aAction)
    {
        try {
            aAction();
        } catch (const EDbBusy& e) {
            return QStringLiteral("busy: ") + e.Message();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }

    QTemporaryDir fDir;
    QString fFile;
};

}

TEST_F(SqliteLocking, AWriteTransactionWaitsForTheWriterAheadOfIt)
{
    // This connection reads before it writes, as a registration reads the series it numbers in; a till
    // starts a write of its own in between.
    auto mine = Connected();
    QString myFailure = Failure([&] {
        mine->BeginTrans();
        Count(*mine);
    });
    QString tillFailure;
    std::thread till([&] {
        auto connection = Connected();
        tillFailure = Failure([&] {
            connection->BeginTrans();
            Run(*connection, "insert into Notes (Owner) values ('till')");
            connection->CommitTrans();
        });
    });
    // Time for the till to reach the file first, were it let in.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    myFailure += Failure([&] {
        Run(*mine, "insert into Notes (Owner) values ('mine')");
        mine->CommitTrans();
    });
    if (mine->InTransaction())
        mine->RollbackTrans();
    till.join();
    EXPECT_EQ(myFailure, QString());
    EXPECT_EQ(tillFailure, QString());
    EXPECT_EQ(Count(*mine), 2);
}

TEST_F(SqliteLocking, AReaderHoldsNoWriterBackAndReadsWhatWasThereWhenItBegan)
{
    auto setUp = Connected();
    for (int i = 0; i < 3; ++i)
        Run(*setUp, "insert into Notes (Owner) values ('before')");
    auto reader = Connected();
    TDataset rows(*reader);
    rows.SetSQL(QStringLiteral("select Owner from Notes order by Id"));
    rows.Open();   // stands on the first row, its read still going on

    auto writer = Connected();
    EXPECT_EQ(Failure([&] {
                  writer->BeginTrans();
                  Run(*writer, "insert into Notes (Owner) values ('after')");
                  writer->CommitTrans();
              }),
              QString());
    if (writer->InTransaction())
        writer->RollbackTrans();
    QStringList read;
    for (; !rows.Eof(); rows.Next())
        read << rows.FieldByName(QStringLiteral("Owner")).AsString();
    EXPECT_EQ(read, QStringList(3, QStringLiteral("before")));
    EXPECT_EQ(Count(*reader), 4);
}

TEST_F(SqliteLocking, AFileInTheOldJournalIsSwitchedToWalByAnOpeningThatFindsItIdle)
{
    const auto journal = [](TDbConnection& aConnection) {
        TDataset mode(aConnection);
        mode.SetSQL(QStringLiteral("PRAGMA journal_mode"));
        mode.Open();
        return mode.Fields(0).AsString();
    };
    {
        // The file as registries were kept before, read by a connection when another opens it.
        auto reader = Connected();
        Run(*reader, "PRAGMA journal_mode=DELETE");
        Run(*reader, "insert into Notes (Owner) values ('old')");
        TDataset rows(*reader);
        rows.SetSQL(QStringLiteral("select Owner from Notes"));
        rows.Open();
        auto opener = Connected();
        EXPECT_EQ(journal(*opener), QStringLiteral("delete"));
        EXPECT_EQ(Count(*opener), 1);
    }
    auto later = Connected();
    EXPECT_EQ(journal(*later), QStringLiteral("wal"));
    EXPECT_EQ(Count(*later), 1);
}

TEST_F(SqliteLocking, ALockHeldLongerThanTheWaitIsReportedAsBusyWithTheWait)
{
    const struct
    {
        const char* fCase;
        std::function<void(TDbConnection&)> fAction;
    } cases[] = {
        {"a write transaction",
         [](TDbConnection& aConnection) {
             aConnection.BeginTrans();
             Run(aConnection, "insert into Notes (Owner) values ('late')");
             aConnection.CommitTrans();
         }},
        {"a write outside a transaction",
         [](TDbConnection& aConnection) { Run(aConnection, "insert into Notes (Owner) values ('late')"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fCase);
        auto holder = Connected();
        auto late = Connected();
        holder->BeginTrans();
        Run(*holder, "insert into Notes (Owner) values ('holder')");
        Run(*late, "PRAGMA busy_timeout=200");
        EXPECT_EQ(Failure([&] { c.fAction(*late); }),
                  QStringLiteral("busy: Database file \"%1\" is busy: another connection kept it locked for the 0.2 s "
                                 "this one waited")
                      .arg(fFile));
        if (late->InTransaction())
            late->RollbackTrans();
        holder->RollbackTrans();
    }
}

TEST_F(SqliteLocking, AFolderWhereTheFilesOfWalModeCannotBeMadeIsSaidToBeSo)
{
    // Even a reader creates the shared files beside the database; in a folder it may not write to, SQLite
    // says only "attempt to write a readonly database".
    const QFileDevice::Permissions permissions = QFile::permissions(fDir.path());
    QFile::setPermissions(fDir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const bool writable = QFileInfo(fDir.path()).isWritable();
    const QString failure = writable ? QString() : Failure([&] { Count(*Connected()); });
    QFile::setPermissions(fDir.path(), permissions);
    if (writable)
        GTEST_SKIP() << "this user may write to a read-only folder";
    EXPECT_EQ(failure, QStringLiteral("Database file \"%1\" cannot be used from its folder: it is kept in WAL mode, "
                                      "whose connections share the files \"%1-shm\" and \"%1-wal\" beside it, and "
                                      "this user may not create them there")
                           .arg(fFile));
}
