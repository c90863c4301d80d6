// The file the export saves to: a write the disk refuses is an error, and the file is on the disk before
// its save is done.
#include "OutputFile.h"
#include "FileSystemSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {
QStringList Listing(const QString& aFolder)
{
    return QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void WriteFile(const QString& aFileName, const QByteArray& aBytes)
{
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
}
}

// The safe-save file commits what it holds after a flush that failed: on a full disk, an empty file in place
// of the earlier one, and success. A write the disk takes in part gave no reason at all.
TEST(OutputFile, AFullDiskIsAnErrorWithItsReasonAndTheEarlierFileStays)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("audit.xml");
    struct Case
    {
        const char* name;
        QString fileName;
        qint64 sizeLimit;   // -1: none
        qsizetype bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"a device that is always full", "/dev/full", -1, 100, "No space left on device"},
        {"a disk that takes no byte more", file, 0, 100, "File too large"},
        {"a disk that takes part of the file", file, 100000, 3 << 20, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!QFile::exists(c.fileName))
            continue;   // a system without the device
        WriteFile(file, "earlier");
        const QStringList before = Listing(dir.path());
        const QString message = ErrorOf([&] {
            TOutputFile output(c.fileName);
            output.Open();
            std::optional<TFileSizeLimit> limit;
            if (c.sizeLimit >= 0)
                limit.emplace(c.sizeLimit);
            output.Write(QByteArray(c.bytes, 'x'));
            output.Commit();
        });
        EXPECT_EQ(message, QStringLiteral("Unable to write the file \"%1\": %2").arg(c.fileName, c.reason));
        EXPECT_EQ(ReadFileBytes(file), "earlier");
        EXPECT_EQ(Listing(dir.path()), before);
    }
}

// A power cut after "done" must find the whole file under its name: its bytes reach the disk before the
// name, and the name (its folder) before the writer ends. Through a link, the file it leads to is replaced.
TEST(OutputFile, TheFileIsOnTheDiskBeforeItsNameAndItsNameBeforeTheEnd)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("real");
    WriteFile(dir.filePath("earlier.xml"), "earlier");
    ASSERT_TRUE(QFile::link(dir.filePath("real/linked.xml"), dir.filePath("link.xml")));
    struct Case
    {
        QString name;
        QString written;   // the file that takes the bytes
    };
    const Case cases[] = {
        {dir.filePath("new.xml"), dir.filePath("new.xml")},
        {dir.filePath("earlier.xml"), dir.filePath("earlier.xml")},
        {dir.filePath("link.xml"), dir.filePath("real/linked.xml")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString log = dir.filePath("calls.log");
        QFile::remove(log);
        const tProgramRun run = RunProgram(QStringLiteral(OUTPUT_FILE_WRITER), {c.name, "the audit file"}, {},
                                           ShimEnvironment({"SHIM_LOG=" + log}));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(ReadFileBytes(c.written), "the audit file");
        EXPECT_TRUE(WrittenOutBeforeNamed(log, c.written));
    }
}
