/*
 * Writes log lines without holding up the caller. Write stamps and trims a message and hands it to
 * the writer's tTK_LogThread. That thread's loop peeks at the oldest queued line, calls WriteLine
 * on it, and only then pops it. The file name and directory are shared between the owner and the
 * log thread under fNameLock, while the queue and the stop flag sit under the thread's own lock.
 * WriteLine checks the file size on every twentieth handled line and renames an oversized file
 * aside. It tries a failing append a bounded number of times before giving the line up. Destroying
 * the writer joins the thread once the queue is empty.
 */
#include "uTK_LogWriter.h"

#include "Exception.h"
#include "TDateTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>

namespace {
// Ten tries 50 ms apart give a failing append about half a second before its line is given up. The
// idle pause caps how long the loop sleeps on an empty queue when no notify arrives.
constexpr int kAttempts = 10;
constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr auto kIdlePause = std::chrono::milliseconds(60);

void CheckPath(const QString& aPath)
{
    // Only an embedded NUL character is refused; every other character is passed on to the file
    // system as it is.
    if (aPath.contains(QChar(0)))
        throw Exception(QStringLiteral("Invalid path: %1").arg(aPath));
}
}

QString JoinPath(const QString& aDirectory, const QString& aName)
{
    CheckPath(aDirectory);
    CheckPath(aName);
    // An empty directory or an absolute name yields the name alone, e.g. JoinPath("", "app.log")
    // gives "app.log".
    if (aDirectory.isEmpty() || QDir::isAbsolutePath(aName))
        return QDir::toNativeSeparators(aName);
    QString dir = aDirectory;
    // A separator is added only when one is missing, so "logs/" and "logs" both join with
    // "app.log" into the same native path.
    if (!dir.endsWith(u'/') && !dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return QDir::toNativeSeparators(dir + aName);
}

// --- tTK_LogThread

tTK_LogThread::tTK_LogThread(tTK_LogWriter* aWriter) : fWriter(aWriter), fThread([this] { Execute(); })
{
}

tTK_LogThread::~tTK_LogThread()
{
    {
        // The flag is set under the lock so the loop cannot miss it between its empty check and
        // its wait.
        std::lock_guard guard(fLock);
        fTerminated = true;
    }
    fWake.notify_one();
    // Execute returns only when the queue is empty and the flag is set, so this join waits for
    // every queued line to be handled.
    fThread.join();
}

void tTK_LogThread::Enqueue(QString aLine)
{
    {
        std::lock_guard guard(fLock);
        fQueue.push_back(std::move(aLine));
    }
    // Wakes the loop at once instead of letting it sleep out its idle pause.
    fWake.notify_one();
}

int tTK_LogThread::QueueCount() const
{
    std::lock_guard guard(fLock);
    return int(fQueue.size());
}

void tTK_LogThread::Execute()
{
    for (;;) {
        QString line;
        {
            std::unique_lock guard(fLock);
            // Termination is checked only on an empty queue, so lines enqueued before destruction
            // are still written.
            if (fQueue.empty()) {
                if (fTerminated)
                    return;
                fWake.wait_for(guard, kIdlePause);
                continue;
            }
            line = fQueue.front();   // peek: the line stays queued until its write was attempted
        }
        // The write runs outside the lock, so Enqueue and QueueCount are never held up by file I/O
        // or retry pauses.
        fWriter->WriteLine(line);
        std::lock_guard guard(fLock);
        fQueue.pop_front();
    }
}

// --- tTK_LogWriter

tTK_LogWriter::tTK_LogWriter(const QString& aFileName, const QString& aDirectory, int aMaxMessageLength, bool aDaily)
    : fMaxMessageLength(aMaxMessageLength), fDaily(aDaily)
{
    // The day is taken once, at construction; a daily writer keeps that name for its whole life.
    fFileName = aDaily ? aFileName + u'_' + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + ".log"
                       : aFileName + QStringLiteral(".log");
    SetDirectory(aDirectory);
    // The thread starts last because WriteLine reads the directory and file name set just above.
    fThread = std::make_unique<tTK_LogThread>(this);
}

tTK_LogWriter::~tTK_LogWriter()
{
    fThread.reset();   // joins after the queue is drained
}

QString tTK_LogWriter::Directory() const
{
    std::lock_guard guard(fNameLock);
    return fDirectory;
}

QString tTK_LogWriter::FileName() const
{
    std::lock_guard guard(fNameLock);
    return fFileName;
}

void tTK_LogWriter::SetDirectory(const QString& aValue)
{
    // The join runs before mkpath, so a path with a NUL throws before any directory is created.
    QString fileName = JoinPath(aValue, QFileInfo(FileName()).fileName());
    if (!aValue.isEmpty() && !QDir().mkpath(aValue))
        throw Exception(QStringLiteral("Unable to create directory %1").arg(aValue));
    std::lock_guard guard(fNameLock);
    fDirectory = aValue;
    fFileName = fileName;
}

void tTK_LogWriter::SetFileName(const QString& aValue)
{
    CheckPath(aValue);
    QString fileName = JoinPath(Directory(), QFileInfo(aValue).fileName());
    std::lock_guard guard(fNameLock);
    fFileName = fileName;
}

void tTK_LogWriter::Write(tTK_MessageType aEntryType, const QString& aMessage)
{
    if (FileName().isEmpty())
        throw Exception(QStringLiteral("Log filename is empty "));
    // A limit of zero or less keeps the message whole.
    QString message = fMaxMessageLength > 0 ? aMessage.left(fMaxMessageLength) : aMessage;
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"))
                   + (aEntryType == let_error ? QStringLiteral(" - ERROR - ") : QStringLiteral(" - ")) + message;
    fThread->Enqueue(std::move(line));
}

qint64 tTK_LogWriter::GetLogFileSize() const
{
    QFileInfo info(FileName());
    return info.exists() && info.isFile() ? info.size() : -1;
}

void tTK_LogWriter::RotateIfDue()
{
    // With the default of 5000 KiB, rotation happens once the file exceeds 5,120,000 bytes. A
    // missing file reports -1 and never rotates.
    if (!CheckLogfileSize() || GetLogFileSize() <= qint64(fMaxLogfileSize) * 1024)
        return;
    QString current = FileName();
    QFileInfo info(current);
    // app.log becomes app_<yyyyMMddhhmmsszzz>.log in the same folder; the next append recreates
    // app.log.
    QString rotated =
        JoinPath(info.path(), info.completeBaseName() + u'_'
                                  + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"))
                                  + QStringLiteral(".log"));
    QFile::rename(current, rotated);   // a failed move leaves the file where it is: writing goes on
}

void tTK_LogWriter::WriteLine(const QString& aLine)
{
    // Without a directory, lines go to standard error with a plain newline, with no rotation and
    // no retries.
    if (Directory().isEmpty()) {
        const QByteArray bytes = aLine.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        ++fCounter;
        return;
    }
    RotateIfDue();
    const QByteArray bytes = aLine.toUtf8() + "\r\n";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The file is reopened on each attempt, so a rename or a new file name takes effect on the
        // next line.
        QFile file(FileName());
        if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size() && file.flush()) {
            break;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    // Counts every handled line, written or not, which keeps the size check on its twenty-line
    // rhythm.
    ++fCounter;
}
