// The ODBC engine run for real: through Debian's SQLite3 ODBC driver, and on SQL Server when
// SAFT_TEST_MSSQL holds an ODBC connection string to a scratch database.
#include "Dataset.h"
#include "DbCommand.h"
#include "DbConnection.h"
#include "DbEngines.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
bool HasSqliteOdbcDriver()
{
    QProcess query;
    query.start(QStringLiteral("odbcinst"), {"-q", "-d", "-n", "SQLite3"});
    return query.waitForFinished(10000) && query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0;
}

class OdbcDataset : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        QString odbc;
        if (GetParam() == std::string_view("SQL Server")) {
            odbc = qEnvironmentVariable("SAFT_TEST_MSSQL");
            if (odbc.isEmpty())
                GTEST_SKIP() << "SAFT_TEST_MSSQL holds no ODBC connection string: no real SQL Server to run on";
        } else {
            if (!HasSqliteOdbcDriver())
                GTEST_SKIP() << "no SQLite3 ODBC driver (scripts/install-deps.sh installs libsqliteodbc)";
            const QString file = fDir.filePath(QStringLiteral("rows.db"));
            QFile(file).open(QIODevice::WriteOnly);
            odbc = QStringLiteral("DRIVER={SQLite3};DATABASE=%1;").arg(file);
        }
        fPrevious = TDbConnection::InstallEngineFactory(
            [odbc](const TDbConnectionSettings&) { return CreateOdbcEngine(odbc); });
        fConnection.SetConnectionString(QStringLiteral("Data Source=server;Initial Catalog=rows"));
        fConnection.Open();
        Run("create table StreamRows (Id int, Name varchar(20))");
        for (int id = 1; id <= 5; ++id)
            Run(QStringLiteral("insert into StreamRows (Id, Name) values (%1, 'row %1')").arg(id));
    }

    void TearDown() override
    {
        if (fConnection.Connected())
            Run("drop table StreamRows");
        fConnection.Close();
        TDbConnection::InstallEngineFactory(fPrevious);
    }

    void Run(const QString& aSql)
    {
        TDbCommand command(fConnection, aSql);
        command.Execute();
    }

    QTemporaryDir fDir;
    TDbConnection fConnection;
    TDbConnection::TEngineFactory fPrevious;
};
}

// A forward-only dataset reads its rows as it goes, on a session of its own: the connection's session
// serves other statements meanwhile, as the export looks up the documents credit notes refer to.
TEST_P(OdbcDataset, AForwardOnlyDatasetStreamsWhileTheConnectionRunsOtherStatements)
{
    TDataset rows(fConnection);
    rows.SetSQL(QStringLiteral("select Id, Name from StreamRows where Id > :min"));
    rows.SetForwardOnly(true);
    rows.Open({{QStringLiteral("min"), 1}});
    EXPECT_EQ(rows.RecordCount(), 4);   // a count of the same query, with its parameter
    QStringList read;
    for (; !rows.Eof(); rows.Next()) {
        TDataset lookup(fConnection);
        lookup.SetSQL(QStringLiteral("select Name from StreamRows where Id = :id"));
        lookup.Open({{QStringLiteral("id"), rows.FieldByName("Id").AsInteger() - 1}});
        read << rows.FieldByName("Name").AsString() + u'/' + lookup.FieldByName("Name").AsString();
        Run("update StreamRows set Name = Name where Id = 1");
    }
    read.sort();
    EXPECT_EQ(read, QStringList({"row 2/row 1", "row 3/row 2", "row 4/row 3", "row 5/row 4"}));

    rows.First();   // runs the statement again
    ASSERT_FALSE(rows.Eof());
    EXPECT_EQ(rows.FieldNames(), QStringList({"Id", "Name"}));
    rows.Close();

    rows.SetSQL(QStringLiteral("select Id from NoSuchTable"));
    EXPECT_ANY_THROW(rows.Open());
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcDataset, ::testing::Values("SQLite3", "SQL Server"));
