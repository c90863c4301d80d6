#include "FileRangeCopy.h"

#include "DiskWrite.h"

#include <QFileDevice>
#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
constexpr qint64 kChunkBytes = 1 << 20;

// The portable way: a megabyte at a time through memory. Both files are put back where they were.
bool CopyThroughMemory(QFileDevice& aFrom, qint64 aFromOffset, QFileDevice& aTo, qint64 aToOffset, qint64 aLength,
                       QString& aReason)
{
    const qint64 fromAt = aFrom.pos(), toAt = aTo.pos();
    QByteArray chunk;
    for (qint64 done = 0; done < aLength;) {
        chunk.resize(qsizetype(std::min(kChunkBytes, aLength - done)));
        if (!aFrom.seek(aFromOffset + done) || aFrom.read(chunk.data(), chunk.size()) != chunk.size()) {
            aReason = aFrom.error() == QFileDevice::NoError ? QStringLiteral("the file ends before the bytes to copy")
                                                            : aFrom.errorString();
            return false;
        }
        if (!aTo.seek(aToOffset + done) || !WriteFully(aTo, chunk)) {
            aReason = aTo.errorString();
            return false;
        }
        done += chunk.size();
    }
    return aFrom.seek(fromAt) && aTo.seek(toAt);
}

#ifdef Q_OS_LINUX
QString SystemReason(int aError)
{
    return QString::fromLocal8Bit(std::strerror(aError));
}

// The kernel declines rather than fails: another file system, an old kernel, a file it cannot copy.
bool Declined(int aError)
{
    return aError == EXDEV || aError == ENOSYS || aError == EOPNOTSUPP || aError == EINVAL || aError == EBADF;
}

// The kernel's copy as far as it goes: the bytes copied, fewer where the source ends or the kernel
// declines (the copy through memory then finishes or tells why); -1 with errno where it fails.
qint64 CopyInKernel(int aFrom, qint64 aFromOffset, int aTo, qint64 aToOffset, qint64 aLength)
{
    off_t from = aFromOffset, to = aToOffset;
    qint64 done = 0;
    while (done < aLength) {
        const ssize_t copied = ::copy_file_range(aFrom, &from, aTo, &to, size_t(aLength - done), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && !Declined(errno))
            return -1;
        if (copied <= 0)
            break;
        done += copied;
    }
    return done;
}
#endif
}

bool CopyFileRange(QFileDevice& aFrom, qint64 aFromOffset, QFileDevice& aTo, qint64 aToOffset, qint64 aLength,
                   QString& aReason)
{
    for (QFileDevice* file : {&aFrom, &aTo}) {
        if (!file->flush()) {
            aReason = file->errorString();
            return false;
        }
    }
    qint64 done = 0;
#ifdef Q_OS_LINUX
    if (aFrom.handle() >= 0 && aTo.handle() >= 0) {
        const qint64 copied = CopyInKernel(aFrom.handle(), aFromOffset, aTo.handle(), aToOffset, aLength);
        if (copied < 0) {
            aReason = SystemReason(errno);
            return false;
        }
        done = copied;
    }
#endif
    return CopyThroughMemory(aFrom, aFromOffset + done, aTo, aToOffset + done, aLength - done, aReason);
}

bool ReleaseFileRange(QFileDevice& aFile, qint64 aOffset, qint64 aLength)
{
#ifdef Q_OS_LINUX
    return aFile.flush() && aFile.handle() >= 0
           && ::fallocate(aFile.handle(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, aOffset, aLength) == 0;
#else
    (void)aFile;
    (void)aOffset;
    (void)aLength;
    return false;
#endif
}
