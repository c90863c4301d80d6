#include "uSAFTCheck_Files.h"

#include <QIODevice>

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
