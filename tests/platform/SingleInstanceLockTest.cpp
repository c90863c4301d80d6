/*
 * Starts a helper process that takes the named lock and prints "held", then checks that this
 * process cannot take the same lock. It then kills the helper and expects the lock file left
 * behind not to block acquisition, and expects Release to remove the file. The name carries this
 * process's id, so separate test runs do not share a lock.
 */
#include "SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

TEST(SingleInstanceLock, ALockLeftByAKilledProcessIsFree)
{
    const QString name = QStringLiteral("platform_tests-%1").arg(QCoreApplication::applicationPid());
    QProcess holder;
    holder.start(QStringLiteral(INSTANCE_LOCK_HOLDER), {name});
    ASSERT_TRUE(holder.waitForReadyRead(20000)) << holder.errorString().toStdString();
    EXPECT_EQ(holder.readAllStandardOutput().trimmed(), "held");

    TSingleInstanceLock lock(name);
    EXPECT_FALSE(lock.TryAcquire());   // its holder runs

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(20000));
    ASSERT_EQ(holder.exitStatus(), QProcess::CrashExit);
    const QString lockFile = QDir::temp().filePath(name + ".instance.lock");
    EXPECT_TRUE(QFile::exists(lockFile));   // the killed holder could not clean up
    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_TRUE(lock.Held());
    lock.Release();
    EXPECT_FALSE(QFile::exists(lockFile));
}
