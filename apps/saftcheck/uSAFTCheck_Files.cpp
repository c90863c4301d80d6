/*
 * Reads a device up to a limit and writes a byte array whole, then flushes it.
 */
#include "uSAFTCheck_Files.h"

#include "DiskWrite.h"

#include <QFileDevice>

QByteArray ReadUpTo(QIODevice& aDevice, qint64 aMaxSize)
{
    QByteArray bytes;
    // Keeps reading because a pipe may return less than asked; an empty read means the end or an
    // error.
    while (bytes.size() < aMaxSize) {
        const QByteArray more = aDevice.read(aMaxSize - bytes.size());
        if (more.isEmpty())
            break;
        bytes += more;
    }
    return bytes;
}

namespace {
// A failed flush may tell no reason; the attempt after it does.
bool FlushWhole(QFileDevice& aFile)
{
    if (aFile.flush())
        return true;
    // The second flush is there only so that errorString() gets a reason; its result is ignored.
    aFile.flush();
    return false;
}
}

bool WriteWhole(QFileDevice& aFile, const QByteArray& aBytes)
{
    return WriteFully(aFile, aBytes) && FlushWhole(aFile);
}
