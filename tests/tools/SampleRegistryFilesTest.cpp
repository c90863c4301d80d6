// The files a sample registry is made of: the same seed gives the same bytes, an existing file is
// replaced only on request, unusable options leave nothing behind, and each year has its series.
#include "DbCommand.h"
#include "SampleRegistryTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Options for a registry named registry.db in aDir holding aReceipts receipts; every other field
// keeps the default of tkSampleRegistryOptions.
tkSampleRegistryOptions Options(const QTemporaryDir& aDir, int aReceipts)
{
    tkSampleRegistryOptions options;
    options.FileName = aDir.filePath(QStringLiteral("registry.db"));
    options.ReceiptCount = aReceipts;
    return options;
}

// On a failed open, ASSERT_TRUE returns only from this helper and the calling test goes on; the
// QFile closes when it goes out of scope, so the content is on disk when this returns.
void WriteFile(const QString& aFileName, const QByteArray& aContent)
{
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aContent);
}

// Plain files only, sorted by name, so the lists below are compared in alphabetical order.
QStringList Files(const QTemporaryDir& aDir)
{
    return QDir(aDir.path()).entryList(QDir::Files, QDir::Name);
}

TEST(SampleRegistryFiles, TheSameSeedGivesTheSameFileByteForByte)
{
    // first and second are made from identical options; other differs from them only in its seed.
    QTemporaryDir first, second, other;
    tkSampleRegistryOptions options = Options(first, 300);
    MakeSampleRegistry(options);
    options.FileName = second.filePath(QStringLiteral("registry.db"));
    MakeSampleRegistry(options);
    options.FileName = other.filePath(QStringLiteral("registry.db"));
    options.Seed = 2;
    MakeSampleRegistry(options);

    const QByteArray bytes = ReadFileBytes(first.filePath(QStringLiteral("registry.db")));
    // The lower bound keeps two empty or cut-short files from passing as equal.
    EXPECT_GT(bytes.size(), 100000);
    // Kept in WAL mode: the file format's write and read versions are 2.
    EXPECT_EQ(bytes.mid(18, 2), QByteArray("\x02\x02"));
    EXPECT_TRUE(bytes == ReadFileBytes(second.filePath(QStringLiteral("registry.db"))));
    EXPECT_FALSE(bytes == ReadFileBytes(other.filePath(QStringLiteral("registry.db"))));
}

TEST(SampleRegistryFiles, AnExistingFileIsReplacedOnlyOnRequest)
{
    QTemporaryDir dir;
    tkSampleRegistryOptions options = Options(dir, 20);
    // The settings file is written beside the database unless WriteIniFile is turned off.
    const QString ini = dir.filePath(QStringLiteral("auditexport.ini"));

    // The refusal names the path with native separators, so the expected message is built the same
    // way.
    WriteFile(options.FileName, "keep me");
    EXPECT_EQ(ErrorOf([&] { MakeSampleRegistry(options); }),
              QStringLiteral("\"%1\" exists already; it is replaced only when asked to (--overwrite)")
                  .arg(QDir::toNativeSeparators(options.FileName)));
    EXPECT_EQ(ReadFileBytes(options.FileName), QByteArray("keep me"));

    // The settings file is guarded the same way, and then no database is made either.
    QFile::remove(options.FileName);
    WriteFile(ini, "DataSource=SRV1\r\n");
    EXPECT_TRUE(ErrorOf([&] { MakeSampleRegistry(options); }).contains(QStringLiteral("exists already")));
    // Only the settings file remains, so the check on it comes before any database is written.
    EXPECT_EQ(Files(dir), QStringList{QStringLiteral("auditexport.ini")});

    // With Overwrite set, both the placeholder database and the earlier settings file are
    // replaced.
    WriteFile(options.FileName, "replace me");
    options.Overwrite = true;
    const tkSampleRegistrySummary summary = MakeSampleRegistry(options);
    // The summary gives absolute paths even though the options may hold relative ones.
    EXPECT_EQ(summary.FileName, QFileInfo(options.FileName).absoluteFilePath());
    EXPECT_EQ(summary.IniFileName, QFileInfo(ini).absoluteFilePath());
    // The earlier DataSource line is gone; the file is rewritten whole with CRLF line ends, and
    // DBName holds only the file name.
    EXPECT_EQ(ReadFileBytes(ini), QByteArray("[auditexport]\r\nDataSource=sqlite\r\nDBName=registry.db\r\n"));
    {
        // Closed before the folder is listed: an open registry keeps its -wal and -shm files beside it.
        auto connection = OpenRegistry(options.FileName);
        // Receipts holds exactly ReceiptCount rows, 20 here.
        EXPECT_EQ(
            Query(*connection, QStringLiteral("select count(*) as n from Receipts"))->FieldByName("n").AsInteger(), 20);
    }
    // The public key that checks the documents' signatures goes with the settings file.
    EXPECT_EQ(summary.PublicKeyFileName,
              QFileInfo(dir.filePath(QStringLiteral("_PTPublicKey.pem"))).absoluteFilePath());
    EXPECT_EQ(
        ReadFileBytes(summary.PublicKeyFileName),
        ReadFileBytes(qEnvironmentVariable("SAFT_SOURCE_DIR") + QStringLiteral("/tools/demo-key/demo-public-key.pem")));
    EXPECT_EQ(Files(dir), (QStringList{QStringLiteral("_PTPublicKey.pem"), QStringLiteral("auditexport.ini"),
                                       QStringLiteral("registry.db")}));
}

TEST(SampleRegistryFiles, UnusableOptionsLeaveNothingBehind)
{
    // Each case has a trace name, a change to otherwise usable options, and the exact message
    // expected.
    struct Case
    {
        const char* name;
        std::function<void(tkSampleRegistryOptions&)> change;
        QString message;
    };
    QTemporaryDir dir;
    const std::vector<Case> cases = {
        {"no receipts", [](tkSampleRegistryOptions& o) { o.ReceiptCount = 0; },
         QStringLiteral("The number of receipts must be at least 1, not 0")},
        {"days the wrong way round",
         [](tkSampleRegistryOptions& o) {
             o.FirstDay = TDateTime::EncodeDate(2024, 1, 2);
             o.LastDay = TDateTime::EncodeDate(2024, 1, 1);
         },
         QStringLiteral("The last day (2024-01-01) comes before the first day (2024-01-02)")},
        {"more receipts than seconds",
         [](tkSampleRegistryOptions& o) {
             // One day fits 43200 receipts, so a single-day range with one more must be refused.
             o.LastDay = o.FirstDay;
             o.ReceiptCount = 43201;
         },
         QStringLiteral("43201 receipts do not fit between 2024-01-01 and 2024-01-01: a day takes at most 43200")},
        {"no such folder",
         [&](tkSampleRegistryOptions& o) { o.FileName = dir.filePath(QStringLiteral("missing/registry.db")); },
         QStringLiteral("Folder \"%1\" not found")
             .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("missing"))))},
        {"a folder in the way",
         [&](tkSampleRegistryOptions& o) {
             // Overwrite is set so that the exists-already refusal does not come first and the
             // not-a-file check is reached.
             o.FileName = dir.path();
             o.Overwrite = true;
         },
         QStringLiteral("\"%1\" is not a file").arg(QDir::toNativeSeparators(dir.path()))},
    };
    // Every case shares one folder, so a case that leaves a file behind also fails the emptiness
    // check of every later case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tkSampleRegistryOptions options = Options(dir, 10);
        c.change(options);
        EXPECT_EQ(ErrorOf([&] { MakeSampleRegistry(options); }), c.message);
        EXPECT_TRUE(Files(dir).isEmpty()) << Files(dir).join(u' ').toStdString();
    }
}

TEST(SampleRegistryFiles, ALogThatAKilledWriterLeftBesideTheOldRegistryIsNeverReadIntoTheNewOne)
{
    // A log with committed changes of another registry, as a writer killed before it closed leaves it.
    QTemporaryDir other;
    // A different seed and 40 receipts, so rows read from this log would show up in the counts
    // compared below.
    tkSampleRegistryOptions otherOptions = Options(other, 40);
    otherOptions.Seed = 2;
    MakeSampleRegistry(otherOptions);
    const QString otherLog = otherOptions.FileName + QStringLiteral("-wal");
    const QString log = other.filePath(QStringLiteral("stale-wal"));
    {
        auto writer = OpenRegistry(otherOptions.FileName);
        // The update is committed into the -wal log; the log is copied while the writer is still
        // open, before closing can checkpoint it into the database and remove it.
        TDbCommand(*writer, QStringLiteral("update Receipts set Status='A'")).Execute({});
        ASSERT_TRUE(QFile::copy(otherLog, log));
    }

    // What a registry holds, read through a connection, which reads the log beside it too.
    const auto contents = [](const QString& aFileName) {
        // integrity_check first, then the receipt and cancelled counts, all read through a fresh
        // connection that also reads any log beside the file.
        auto connection = OpenRegistry(aFileName);
        return Query(*connection, QStringLiteral("PRAGMA integrity_check"))->Fields(0).AsString() + u' '
               + Query(*connection, QStringLiteral("select count(*) || ' receipts, ' || sum(Status='A') || "
                                                   "' cancelled' from Receipts"))
                     ->Fields(0)
                     .AsString();
    };
    QTemporaryDir clean;
    // A registry made from the same options with no log beside it gives the expected contents.
    MakeSampleRegistry(Options(clean, 20));
    const QString expected = contents(clean.filePath(QStringLiteral("registry.db")));

    // Left beside the registry that the new one replaces.
    QTemporaryDir dir;
    tkSampleRegistryOptions options = Options(dir, 20);
    options.Overwrite = true;
    // Overwrite is needed because a file already stands at the registry's name.
    WriteFile(options.FileName, "an earlier registry");
    // The stale log takes the -wal name beside the registry, where SQLite looks for a log when it
    // opens the database.
    ASSERT_TRUE(QFile::copy(log, options.FileName + QStringLiteral("-wal")));
    MakeSampleRegistry(options);
    // Had the log been replayed, the result would show a failed integrity check, 40 receipts or
    // cancelled receipts instead of matching the clean registry.
    EXPECT_EQ(contents(options.FileName), expected);
}

TEST(SampleRegistryFiles, EachYearHasItsOwnSeriesAndTheOldYearsAreClosed)
{
    QTemporaryDir dir;
    tkSampleRegistryOptions options = Options(dir, 90);
    // The range crosses a year end: two days in 2023 and two in 2024.
    options.FirstDay = TDateTime::EncodeDate(2023, 12, 30);
    options.LastDay = TDateTime::EncodeDate(2024, 1, 2);
    // Without the settings file, the summary names neither it nor the public key.
    options.WriteIniFile = false;
    const tkSampleRegistrySummary summary = MakeSampleRegistry(options);
    EXPECT_EQ(summary.Series, 12);   // three stores, two document types, two years
    EXPECT_TRUE(summary.IniFileName.isEmpty());
    EXPECT_TRUE(summary.PublicKeyFileName.isEmpty());

    auto connection = OpenRegistry(options.FileName);
    auto series = Query(*connection, QStringLiteral("select * from Series order by Serie_Code"));
    for (; !series->Eof(); series->Next()) {
        const QString code = series->FieldByName(QStringLiteral("Serie_Code")).AsString();
        // A series is closed exactly when its code contains 2023, the earlier of the two years.
        EXPECT_EQ(series->FieldByName(QStringLiteral("Serie_Closed")).AsInteger(), code.contains(u"2023") ? 1 : 0)
            << code.toStdString();
        // Every series Id has exactly 38 characters.
        EXPECT_EQ(series->FieldByName(QStringLiteral("Id")).AsString().size(), 38);
    }
    // Numbering starts again in the new year's series.
    auto firsts = Query(*connection, QStringLiteral("select Serie, min(Number) as First, "
                                                    "min(ReceiptDateTime) as Earliest from Receipts group by Serie"));
    int seriesUsed = 0;
    for (; !firsts->Eof(); firsts->Next(), ++seriesUsed) {
        const QString serie = firsts->FieldByName(QStringLiteral("Serie")).AsString();
        EXPECT_EQ(firsts->FieldByName(QStringLiteral("First")).AsInteger(), 1) << serie.toStdString();
        // Characters 3 to 6 of the series code are taken as its year; the series' earliest receipt
        // must fall in that year.
        EXPECT_EQ(firsts->FieldByName(QStringLiteral("Earliest")).AsDateTime().Date().year(), serie.mid(2, 4).toInt());
    }
    // With 90 receipts, the test asks only that at least six of the twelve series hold receipts.
    EXPECT_GE(seriesUsed, 6);
}

}
