/*
 * Runs the proxy on an embedded SQLite file instead of a server. A connection needs the file to
 * exist already, and a missing file fails the connection without the file being created.
 * Statements written for the server dialect (session queries, the internal and document numbering
 * batches) are answered by the proxy against the file's NUMER00F and numdoc00f tables. The
 * NumberingFile fixture makes a fresh file with those empty tables for each test. Connected opens
 * an independent connection on it, so separate connections, including ones on other threads, draw
 * from the same counters.
 */
#include "ProxyFixture.h"
#include "uTK_Base.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <numeric>
#include <thread>

// The proxy on an embedded registry file: the session and catalogue statements written for SQL
// Server get their answers from the embedded engine.
TEST(RegistryFile, TheProxyWorksOnAnSqliteFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.db");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    tTK_MercaltoProxy proxy;
    proxy.SetDataSource("SQLite");
    proxy.SetDbName(file);
    ASSERT_TRUE(proxy.Connect()) << proxy.ConnectionError().toStdString();
    // With no server session, the process id reported is this application's own.
    EXPECT_EQ(proxy.SqlPID(), QCoreApplication::applicationPid());
    EXPECT_FALSE(proxy.LoginDateTime().IsZero());
    EXPECT_TRUE(proxy.CheckConnection());

    EXPECT_TRUE(proxy.ExecuteSQLCommand("create table anmag00f (AGMAG text, agdes text, annullato text)"));
    EXPECT_TRUE(proxy.ExecuteSQLCommand("create table Receipts (ReceiptDateTime text, Number integer, Status text)"));
    EXPECT_TRUE(proxy.TableExists("anmag00f"));
    // A "#" name is reported absent even though the table without the "#" exists.
    EXPECT_FALSE(proxy.TableExists("#anmag00f"));
    // Field names come back lower-cased even though the table was created with AGMAG.
    EXPECT_EQ(proxy.GetFieldNames(nt_anmag), (QStringList{"agmag", "agdes", "annullato"}));
    EXPECT_TRUE(proxy.ExecuteSQLCommand("insert into anmag00f values ('01', 'Lisboa', null)"));
    EXPECT_TRUE(
        proxy.ExecuteSQLCommand("update anmag00f set agdes='Porto' where agmag=:mag", {MakeSQLParam("mag", "01")}));
    EXPECT_EQ(proxy.LastRowCount(), 1);

    for (int day = 1; day <= 3; ++day)
        proxy.ExecuteSQLCommand(
            "insert into Receipts values (:t, :n, 'N')",
            {MakeSQLParam("t", QVariant::fromValue(TDateTime::EncodeDateTime(2024, 3, day, 12, 0, 0, 0))),
             MakeSQLParam("n", day)});
    // The range runs from 2 March at midnight to 3 March at 23:59:59.999, so of the three receipts
    // at noon on days 1–3, only days 2 and 3 fall inside. Sorted by Number, day 2 is first.
    auto ds = proxy.CreateDataset(
        "select * from Receipts where ReceiptDateTime between " + SqlDateTime(TDateTime::EncodeDate(2024, 3, 2))
        + " and " + SqlDateTime(TDateTime::EncodeDateTime(2024, 3, 3, 23, 59, 59, 999)) + " order by Number");
    EXPECT_EQ(ds->RecordCount(), 2);
    // The date-time written as a parameter into a text column reads back as the same date-time.
    EXPECT_EQ(ds->FieldByName("ReceiptDateTime").AsDateTime(), TDateTime::EncodeDateTime(2024, 3, 2, 12, 0, 0, 0));
}

TEST(RegistryFile, AMissingFileIsAConnectionFailure)
{
    QTemporaryDir dir;
    tTK_MercaltoProxy proxy;
    proxy.SetDataSource("sqlite");
    proxy.SetDbName(dir.filePath("missing.db"));
    EXPECT_FALSE(proxy.Connect());
    EXPECT_EQ(proxy.ConnectionError(), QString("Database file \"%1\" not found").arg(dir.filePath("missing.db")));
    // A failed connection leaves no file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.db")));
}

namespace {

// An embedded registry file with the empty counter tables of the numbering batches.
class NumberingFile : public ::testing::Test
{
protected:
    // NUMER00F starts with no row, so the first internal number also has to create the counter
    // row.
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fFile = fDir.filePath("registry.db");
        QFile f(fFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        auto proxy = Connected();
        ASSERT_TRUE(proxy->ExecuteSQLCommand("create table NUMER00F (NMPRG numeric(9,0))"));
        ASSERT_TRUE(proxy->ExecuteSQLCommand("create table numdoc00f (ndtdo text, ndper text, ndneg text, "
                                             "ndnum integer, primary key (ndtdo, ndper, ndneg))"));
    }

    // Each call opens a new, separate connection on the same file. EXPECT is used rather than
    // ASSERT because gtest's ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<tTK_MercaltoProxy> Connected() const
    {
        auto proxy = std::make_unique<tTK_MercaltoProxy>();
        proxy->SetDataSource("SQLite");
        proxy->SetDbName(fFile);
        EXPECT_TRUE(proxy->Connect()) << proxy->ConnectionError().toStdString();
        return proxy;
    }

    QTemporaryDir fDir;
    QString fFile;
};

}

TEST_F(NumberingFile, TheNumberingBatchesCountOnTheFile)
{
    auto proxy = Connected();
    EXPECT_EQ(proxy->AssignInternalNumber(), 1);
    EXPECT_EQ(proxy->AssignInternalNumber(), 2);
    // After two internal numbers the counter table still holds a single row, because the row is
    // updated, not appended to.
    EXPECT_EQ(proxy->CreateDataset("select count(*) as n, max(NMPRG) as m from NUMER00F")->FieldByName("n").AsInteger(),
              1);

    EXPECT_EQ(proxy->AssignDocumentNumber("FT"), 1);
    EXPECT_EQ(proxy->AssignDocumentNumber("FT"), 2);
    // Document types are counted separately, and a quote inside the type is stored as it is.
    EXPECT_EQ(proxy->AssignDocumentNumber("N'C"), 1);
    EXPECT_EQ(proxy->GetNextNumber("FT", "2024/1", "001", false), 1);
    // Both calls on the same key advance the counter, so the stored ndnum for FT|2024/1|001 ends
    // at 2.
    EXPECT_EQ(proxy->GetNextNumber("FT", "2024/1", "001", true), 2);
    EXPECT_EQ(proxy->GetNextNumber("FT", "2024/1", "002", false), 1);
    auto rows = proxy->CreateDataset("select ndtdo, ndper, ndneg, ndnum from numdoc00f order by ndtdo, ndper, ndneg");
    QStringList seen;
    for (rows->First(); !rows->Eof(); rows->Next())
        seen << rows->FieldByName("ndtdo").AsString() + "|" + rows->FieldByName("ndper").AsString() + "|"
                    + rows->FieldByName("ndneg").AsString() + "|" + rows->FieldByName("ndnum").AsString();
    const QString year = QString::number(QDate::currentDate().year());
    // AssignDocumentNumber files under the current year with an empty third key. That makes these
    // rows depend on the clock, which is why they are built at run time and sorted like the query.
    QStringList expected{"FT|" + year + "||2", "FT|2024/1|001|2", "FT|2024/1|002|1", "N'C|" + year + "||1"};
    expected.sort();
    EXPECT_EQ(seen, expected);
}

TEST_F(NumberingFile, AnAnswerIsReadFromMemoryNotRunAgain)
{
    auto proxy = Connected();
    // The whole T-SQL batch that takes the next document number is recognised and answered from
    // the file.
    auto ds = proxy->CreateDataset("declare @n decimal(7,0)\r\nexec SP_NextNumDoc 'FT','2024/1','001','N','',@n output"
                                   "\r\nselect @n As NextNum");
    EXPECT_EQ(ds->RecordCount(), 1);
    ds->First();
    // Counting and rewinding reuse the rows already read. If the batch ran again, the number taken
    // next by GetNextNumber would be 3 instead of 2.
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("NextNum").AsInteger(), 1);
    EXPECT_EQ(proxy->GetNextNumber("FT", "2024/1", "001", false), 2);
}

TEST_F(NumberingFile, TheBatchesAreKnownWhateverTheCaseOfTheirWords)
{
    auto proxy = Connected();
    auto next = proxy->CreateDataset("DECLARE @n decimal(7,0)\r\nEXEC dbo.sp_nextnumdoc 'FT','2024/1','001','N','',@n "
                                     "OUTPUT\r\nSELECT @n AS NextNum");
    EXPECT_EQ(next->FieldByName("NextNum").AsInteger(), 1);
    // The internal-number batch is also recognised in mixed case and with a lower-case table name,
    // and it shares the counter used by AssignInternalNumber.
    auto internal = proxy->CreateDataset(
        "DECLARE @NUMBER DECIMAL(9,0)\r\nUPDATE numer00f SET @NUMBER=NMPRG=NMPRG+1\r\nif @@rowcount=0\r\nbegin\r\n"
        "  insert numer00f (nmprg) select 0 where not exists (select * from numer00f with (tablockx,holdlock))\r\n"
        "  update numer00f set @number=nmprg=nmprg+1\r\nend\r\nselect @number as Number");
    EXPECT_EQ(internal->FieldByName("Number").AsInteger(), 1);
    EXPECT_EQ(proxy->AssignInternalNumber(), 2);
}

// Two threads, each with its own connection, take 200 internal and 200 document numbers. Together
// they must give exactly 1..400, which proves there are neither duplicates nor gaps.
TEST_F(NumberingFile, TwoConnectionsNeverShareANumber)
{
    constexpr int kEach = 200;
    std::vector<int> internal[2], document[2];
    std::thread workers[2];
    for (int t = 0; t < 2; ++t)
        workers[t] = std::thread([&, t] {
            auto proxy = Connected();
            for (int i = 0; i < kEach; ++i) {
                internal[t].push_back(proxy->AssignInternalNumber());
                document[t].push_back(proxy->AssignDocumentNumber("FT"));
            }
        });
    for (auto& worker : workers)
        worker.join();
    // Each array of two vectors decays to a pointer to its first vector, so numbers[1] is the
    // other thread's list.
    for (auto* numbers : {internal, document}) {
        std::vector<int> all = numbers[0];
        all.insert(all.end(), numbers[1].begin(), numbers[1].end());
        std::sort(all.begin(), all.end());
        std::vector<int> expected(2 * kEach);
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(all, expected);
    }
}
