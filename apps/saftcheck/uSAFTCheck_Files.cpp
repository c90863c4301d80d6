#include "uSAFTCheck_Files.h"

#include <QFileDevice>

QByteArray ReadUpTo(QIODevice& aDevice, qint64 aMaxSize)
{
    QByteArray bytes;
    while (bytes.size() < aMaxSize) {
        const QByteArray more = aDevice.read(aMaxSize - bytes.size());
        if (more.isEmpty())
            break;
        bytes += more;
    }
    return bytes;
}

// A write that a full disk cuts short tells no reason; the attempt at the rest, which writes nothing, does.
bool WriteWhole(QFileDevice& aFile, const QByteArray& aBytes)
{
    for (qint64 written = 0; written < aBytes.size();) {
        const qint64 more = aFile.write(aBytes.constData() + written, aBytes.size() - written);
        if (more <= 0)
            return false;
        written += more;
    }
    return FlushWhole(aFile);
}

bool FlushWhole(QFileDevice& aFile)
{
    if (aFile.flush())
        return true;
    aFile.flush();
    return false;
}
