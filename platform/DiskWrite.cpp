/*
 * Carries out the three steps the header lists before a write may count as done. WriteFully
 * repeats writes until every byte is taken. SyncToDisk empties Qt's buffer and then has the system
 * commit the file. SyncFolderOf commits the folder's entries on Unix. Failures return false with a
 * reason string instead of raising.
 */
#include "DiskWrite.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {
#ifdef Q_OS_UNIX
QString SystemReason(int aError)
{
    return QString::fromLocal8Bit(std::strerror(aError));
}

int SyncHandle(int aHandle)
{
    int result;
    // Repeats fsync when a signal interrupts it (EINTR), so only real failures come back.
    while ((result = ::fsync(aHandle)) < 0 && errno == EINTR) {
    }
    return result;
}

// Asked of something that keeps no cache for the disk (a pipe, a terminal, a folder on some shares), fsync
// declines: nothing is lost then.
bool NothingToSync(int aError)
{
    return aError == EINVAL || aError == EOPNOTSUPP;
}
#endif
}

bool WriteFully(QIODevice& aFile, QByteArrayView aBytes)
{
    for (qsizetype done = 0; done < aBytes.size();) {
        const qint64 written = aFile.write(aBytes.data() + done, aBytes.size() - done);
        // A zero count is treated as refusal too; otherwise the loop would never end.
        if (written <= 0)
            return false;
        done += qsizetype(written);
    }
    return true;
}

bool SyncToDisk(QFileDevice& aFile, QString& aReason)
{
    // Qt's own buffer must reach the system first, or the sync below would commit an older state
    // of the file.
    if (!aFile.flush()) {
        aReason = aFile.errorString();
        return false;
    }
#ifdef Q_OS_UNIX
    // A negative handle means there is no system descriptor, and only the flush applies.
    if (aFile.handle() >= 0 && SyncHandle(aFile.handle()) < 0 && !NothingToSync(errno)) {
        aReason = SystemReason(errno);
        return false;
    }
#elif defined(Q_OS_WIN)
    // The handle is one of the C library's: _commit writes the file out through FlushFileBuffers.
    if (aFile.handle() >= 0 && !aFile.isSequential() && ::_commit(aFile.handle()) != 0) {
        aReason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    return true;
}

bool SyncFolderOf(const QString& aFileName, QString& aReason)
{
#ifdef Q_OS_UNIX
    const QByteArray folder = QFile::encodeName(QFileInfo(aFileName).absolutePath());
    const int handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        aReason = SystemReason(errno);
        return false;
    }
    const bool synced = SyncHandle(handle) == 0 || NothingToSync(errno);
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(handle);
    if (!synced)
        aReason = SystemReason(error);
    return synced;
#else
    (void)aFileName;
    (void)aReason;
    // Other systems have nothing to sync here and pass.
    return true;
#endif
}
