#include "uSAFTPT_Spool.h"

#include "Exception.h"

#include <QDir>
#include <QTemporaryFile>

namespace {
constexpr qint64 kChunkBytes = 1 << 20;
}

tkSaftSpool::tkSaftSpool(const QString& aFolder)
    : fFile(std::make_unique<QTemporaryFile>(QDir(aFolder).filePath(QStringLiteral(".SAFT-PT-XXXXXX.spool"))))
{
    if (!fFile->open())
        Fail();
}

tkSaftSpool::~tkSaftSpool() = default;   // the temporary file removes itself

void tkSaftSpool::Write(QByteArrayView aBytes)
{
    if ((fFile->pos() != fSize && !fFile->seek(fSize)) || fFile->write(aBytes.data(), aBytes.size()) != aBytes.size())
        Fail();
    fSize += aBytes.size();
}

void tkSaftSpool::Read(qint64 aFrom, qint64 aTo, const std::function<void(const QByteArray&)>& aSink) const
{
    if (!fFile->flush() || !fFile->seek(aFrom))
        Fail();
    QByteArray chunk;
    for (qint64 at = aFrom; at < aTo;) {
        chunk.resize(qsizetype(std::min(kChunkBytes, aTo - at)));
        if (fFile->read(chunk.data(), chunk.size()) != chunk.size())
            Fail();
        aSink(chunk);
        at += chunk.size();
    }
}

QByteArray tkSaftSpool::Read(qint64 aFrom, qint64 aTo) const
{
    QByteArray bytes;
    bytes.reserve(qsizetype(aTo - aFrom));
    Read(aFrom, aTo, [&bytes](const QByteArray& aChunk) { bytes += aChunk; });
    return bytes;
}

void tkSaftSpool::Fail() const
{
    // The template names the folder without giving the unnamed file a name.
    const QString name = fFile->fileTemplate();
    throw Exception(QStringLiteral("Unable to write the file \"%1\": %2")
                        .arg(QDir::toNativeSeparators(name), fFile->errorString()));
}
