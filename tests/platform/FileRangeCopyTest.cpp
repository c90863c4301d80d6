#include "FileRangeCopy.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

// A range longer than the fallback's megabyte, copied behind bytes the target still buffers: the target
// holds them in order and both files go on where they were.
TEST(FileRangeCopy, CopiesBehindBufferedBytesAndLeavesBothFilesWhereTheyWere)
{
    QByteArray source(3 << 20, '\0');
    for (qsizetype i = 0; i < source.size(); ++i)
        source[i] = char('a' + i % 23);
    QTemporaryFile from, to;
    ASSERT_TRUE(from.open() && to.open());
    ASSERT_EQ(from.write(source), source.size());
    ASSERT_EQ(to.write("head:"), 5);

    const qint64 length = source.size() - 9;
    QString reason;
    ASSERT_TRUE(CopyFileRange(from, 7, to, 5, length, reason)) << reason.toStdString();
    EXPECT_EQ(from.pos(), source.size());
    EXPECT_EQ(to.pos(), 5);

    ASSERT_TRUE(to.seek(5 + length));
    ASSERT_EQ(to.write(":tail"), 5);
    ASSERT_TRUE(to.seek(0));
    EXPECT_EQ(to.readAll(), "head:" + source.mid(7, length) + ":tail");
}

TEST(FileRangeCopy, AShortSourceIsAFailureWithItsReason)
{
    QTemporaryFile from, to;
    ASSERT_TRUE(from.open() && to.open());
    ASSERT_EQ(from.write("short"), 5);
    QString reason;
    EXPECT_FALSE(CopyFileRange(from, 0, to, 0, 100, reason));
    EXPECT_FALSE(reason.isEmpty());
}

// Released bytes read as zeros and the file keeps its size and its other bytes; where the system cannot
// release them, nothing changes.
TEST(FileRangeCopy, AReleasedRangeReadsAsZerosAndTheRestStays)
{
    QByteArray bytes(3 << 20, 'x');
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(bytes), bytes.size());
    const bool released = ReleaseFileRange(file, 1 << 20, 1 << 20);
#ifdef Q_OS_LINUX
    EXPECT_TRUE(released);   // the usual file systems, ext4 and tmpfs among them, punch holes
#endif
    if (released)
        bytes.replace(1 << 20, 1 << 20, QByteArray(1 << 20, '\0'));
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(file.readAll(), bytes);
}
