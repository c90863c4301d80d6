#include "Library.h"
#include "DriverString.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tEcho = int16_t(DRIVER_CALL*)(const char16_t*, char16_t**, char16_t**);

// A folder with a copy of the echo library, made the current directory while the test runs.
class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(ECHO_LIBRARY), fDir.filePath(kName)));
        fPrevious = QDir::currentPath();
        QDir::setCurrent(fDir.path());
    }
    void TearDown() override { QDir::setCurrent(fPrevious); }

    const QString kName = QStringLiteral("echo.so");
    QTemporaryDir fDir;
    QString fPrevious;
};

}

TEST_F(LibraryTest, LoadsTheFileOfTheCurrentDirectoryAndResolvesExactNames)
{
    QString error = QStringLiteral("stale");
    auto library = TLibrary::Load(kName, error);
    ASSERT_TRUE(library) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(library->FileName(), QDir::toNativeSeparators(fDir.filePath(kName)));
    EXPECT_NE(library->Resolve("ECHO"), nullptr);
    EXPECT_EQ(library->Resolve("echo"), nullptr);
    EXPECT_EQ(library->Resolve("PRINTFR"), nullptr);
}

TEST_F(LibraryTest, NeverSearchesForALibraryThatIsNotHere)
{
    // The system's own C library is one the loader would find on its search path.
    QString error;
    EXPECT_FALSE(TLibrary::Load(QStringLiteral("libc.so.6"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("libc.so.6"))) << error.toStdString();
}

TEST_F(LibraryTest, AFileThatIsNoLibraryGivesTheLoadersText)
{
    QFile text(QStringLiteral("notalib.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just text\n");
    text.close();
    QString error;
    EXPECT_FALSE(TLibrary::Load(text.fileName(), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(LibraryTest, DriverStringsCrossBothWaysAndOutputsAreFreedOnFailureToo)
{
    QString error;
    auto library = TLibrary::Load(kName, error);
    ASSERT_TRUE(library);
    auto echo = reinterpret_cast<tEcho>(library->Resolve("ECHO"));

    const QString packet = QStringLiteral("<Root>ação €</Root>");
    char16_t* in = DriverStringAlloc(packet);
    {
        TDriverString out, message;
        EXPECT_EQ(echo(in, out.Out(), message.Out()), 0);
        EXPECT_EQ(out.Text(), packet);
        EXPECT_EQ(message.Text(), QString());   // left null: reads empty
    }
    // The input is the caller's to release, after the call: the driver only read it.
    DriverStringFree(in);
    // A refusal fills both outputs; the sanitizer build tells when either is not released.
    TDriverString out, message;
    EXPECT_EQ(echo(nullptr, out.Out(), message.Out()), 1);
    EXPECT_EQ(message.Text(), QStringLiteral("nothing to echo"));
    EXPECT_EQ(out.Text(), QStringLiteral("partial"));
}
