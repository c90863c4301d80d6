#include "uSAFTPT_Spool.h"

#include "Exception.h"
#include "FileRangeCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>

namespace {
constexpr qint64 kChunkBytes = 1 << 20;
}

tkSaftSpool::tkSaftSpool(const QString& aFolder)
    : fFolder(QFileInfo(aFolder).absoluteFilePath()),
      fFile(std::make_unique<QTemporaryFile>(QDir(aFolder).filePath(QStringLiteral(".SAFT-PT-XXXXXX.spool"))))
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

void tkSaftSpool::Append(const tkSaftSpool& aOther, qint64 aFrom, qint64 aTo)
{
    QString reason;
    if (!CopyFileRange(*aOther.fFile, aFrom, *fFile, fSize, aTo - aFrom, reason))
        Fail(reason);
    fSize += aTo - aFrom;
}

void tkSaftSpool::Release(qint64 aFrom, qint64 aTo)
{
    ReleaseFileRange(*fFile, aFrom, aTo - aFrom);   // where the system cannot, the bytes merely stay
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

QString tkSaftSpool::Resolved(const QString& aFileName)
{
    const QFileInfo name(aFileName);
    return QFileInfo(name.isSymLink() ? name.symLinkTarget() : name.absoluteFilePath()).absoluteFilePath();
}

bool tkSaftSpool::CanMoveTo(const QString& aFileName) const
{
    const QFileInfo target(Resolved(aFileName));
    return !fMoved && (!target.exists() || target.isFile()) && target.absolutePath() == fFolder;
}

bool tkSaftSpool::TryMoveTo(const QString& aFileName)
{
    const QString target = Resolved(aFileName);
    const QFileDevice::Permissions permissions =
        QFile::exists(target)
            ? QFile::permissions(target)
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The spool may have no name yet: asking for it gives it one, which the rename then replaces.
    const QString spool = fFile->fileName();
    if (spool.isEmpty() || !fFile->flush())
        return false;
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(spool).toStdString()),
                            std::filesystem::path(QFile::encodeName(target).toStdString()), error);
    if (error)
        return false;
    fFile->setAutoRemove(false);
    fMoved = true;
    QFile::setPermissions(target, permissions);
    return true;
}

void tkSaftSpool::Fail() const
{
    Fail(fFile->errorString());
}

void tkSaftSpool::Fail(const QString& aReason) const
{
    // The template names the folder without giving the unnamed file a name.
    const QString name = fFile->fileTemplate();
    throw Exception(QStringLiteral("Unable to write the file \"%1\": %2").arg(QDir::toNativeSeparators(name), aReason));
}
