/*
 * Checks WritePrivateFile from outside: each case leaves something at the target name, writes,
 * then inspects the contents, permissions, link status and the folder listing. Plant writes the
 * helper files, and Entries lists the folder so that any file left beside the target would show
 * up. ErrorOf, ReadFileBytes and TFileSizeLimit come from the shared test support. The failure
 * test needs a file-size limit and is skipped where none is active.
 */
#include "PrivateFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Truncates any earlier file and writes aBytes. The assertion fails the test when the open fails
// or fewer bytes are written, but inside a void helper it returns only from Plant, not from the
// test.
void Plant(const QString& aFileName, const QByteArray& aBytes)
{
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(aBytes) == aBytes.size());
}

// The names in the folder, hidden ones included.
QStringList Entries(const QTemporaryDir& aDir)
{
    // NoDotAndDotDot drops "." and "..", so an empty folder lists nothing. Hidden and System make
    // a dot-named file left behind visible too.
    return QDir(aDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}

// Whatever someone left at the name is replaced by the owner's own file, never written through.
TEST(PrivateFile, ReplacesWhateverLiesAtTheNameWithAFileOfTheOwnersAlone)
{
    // The cases leave the name absent, world-writable with longer text (so a write in place
    // without truncation would leave a tail), read-only, a link to the user's file, or a link
    // whose target does not exist.
    const struct
    {
        const char* fCase;
        std::function<void(const QString& aName, const QString& aOther)> fPlant;
    } cases[] = {
        {"nothing", [](const QString&, const QString&) {}},
        {"a file open to all",
         [](const QString& aName, const QString&) {
             Plant(aName, "earlier, and longer than the new text");
             QFile::setPermissions(aName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
         }},
        {"a read-only file",
         [](const QString& aName, const QString&) {
             Plant(aName, "earlier");
             QFile::setPermissions(aName, QFile::ReadOwner | QFile::ReadOther);
         }},
        {"a link to another file", [](const QString& aName, const QString& aOther) { QFile::link(aOther, aName); }},
        {"a link to nowhere",
         [](const QString& aName, const QString& aOther) { QFile::link(aOther + QStringLiteral(".gone"), aName); }},
    };
    for (const auto& c : cases) {
        // A fresh folder per case keeps the cases apart; it is removed when dir leaves scope at
        // the end of each pass.
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("copy.xml"));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        Plant(other, "the user's own");
        c.fPlant(name, other);

        WritePrivateFile(name, "<new/>");
        EXPECT_EQ(ReadFileBytes(name), "<new/>") << c.fCase;
        EXPECT_FALSE(QFileInfo(name).isSymLink()) << c.fCase;
        // The user bits depend on who runs the test, so they are masked out. What remains must be
        // exactly owner read and write, so any group or other bit kept from the planted file
        // fails.
        EXPECT_EQ(QFile::permissions(name) & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner)
            << c.fCase;
        // The link target keeps its text, so the write replaced the link rather than following it.
        EXPECT_EQ(ReadFileBytes(other), "the user's own") << c.fCase;
        EXPECT_EQ(Entries(dir), (QStringList{"copy.xml", "other.txt"})) << c.fCase;
    }
}

// A write the disk does not take, or a name that cannot be replaced, fails with the reason; the earlier
// file stays and nothing is left beside it.
TEST(PrivateFile, AFailedWriteSaysWhyAndLeavesTheEarlierFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("copy.xml"));
    Plant(name, "earlier");
    {
        // While full lives, the 4096-byte write is expected to fail with "File too large". The
        // block ends it before the earlier file is read back.
        const TFileSizeLimit full(100);
        if (!full.Active())
            GTEST_SKIP() << "no file-size limit here";
        EXPECT_EQ(ErrorOf([&] { WritePrivateFile(name, QByteArray(4096, 'x')); }),
                  QStringLiteral("Unable to write the file %1: File too large").arg(QDir::toNativeSeparators(name)));
    }
    EXPECT_EQ(ReadFileBytes(name), "earlier");
    EXPECT_EQ(Entries(dir), QStringList{"copy.xml"});

    // A folder at the name cannot be replaced by a file. Only the prefix holding the native path
    // is checked, not the reason after it.
    const QString folder = dir.filePath(QStringLiteral("folder.xml"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString error = ErrorOf([&] { WritePrivateFile(folder, "x"); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to write the file %1: ").arg(QDir::toNativeSeparators(folder))))
        << error.toStdString();
    // The folder is still there, and no temporary file was left beside either name.
    EXPECT_EQ(Entries(dir), (QStringList{"copy.xml", "folder.xml"}));
}
