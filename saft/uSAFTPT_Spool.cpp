/*
 * Keeps bytes in a work file inside a given folder, with the logical length kept in fSize. Writes
 * land at fSize, ranges of another spool are copied in after it, ranges can be released, and
 * ranges can be read back in chunks. The file may be moved once, to a name in its own folder.
 * Every failure raises through Fail with the file's name and the reason.
 */
#include "uSAFTPT_Spool.h"

#include "DiskWrite.h"
#include "Exception.h"
#include "FileRangeCopy.h"
#include "WorkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr qint64 kChunkBytes = 1 << 20;
}

// The folder is made absolute so that CanMoveTo can compare it with the target's absolute path.
tkSaftSpool::tkSaftSpool(const QString& aFolder)
    : fFolder(QFileInfo(aFolder).absoluteFilePath()),
      fFile(std::make_unique<TWorkFile>(fFolder, QStringLiteral(".SAFT-PT-"), QStringLiteral(".spool")))
{
    if (!fFile->Open())
        Fail(fFile->ErrorString());
}

tkSaftSpool::~tkSaftSpool() = default;   // the work file removes itself

void tkSaftSpool::Write(QByteArrayView aBytes)
{
    QFile& file = fFile->File();
    // The file seeks back to fSize only when its position differs, as it does after a Read.
    if ((file.pos() != fSize && !file.seek(fSize)) || !WriteFully(file, aBytes))
        Fail();
    fSize += aBytes.size();
}

void tkSaftSpool::Append(const tkSaftSpool& aOther, qint64 aFrom, qint64 aTo)
{
    QString reason;
    // The copied range lands at this spool's end and grows it by aTo - aFrom bytes.
    if (!CopyFileRange(aOther.fFile->File(), aFrom, fFile->File(), fSize, aTo - aFrom, reason))
        Fail(reason);
    fSize += aTo - aFrom;
}

void tkSaftSpool::Release(qint64 aFrom, qint64 aTo)
{
    // fSize is not changed: offsets after the released range keep their meaning.
    ReleaseFileRange(fFile->File(), aFrom, aTo - aFrom);   // where the system cannot, the bytes merely stay
}

void tkSaftSpool::Read(qint64 aFrom, qint64 aTo, const std::function<void(const QByteArray&)>& aSink) const
{
    QFile& file = fFile->File();
    // Flushing first puts bytes still buffered by QFile into the file before they are read back.
    if (!file.flush() || !file.seek(aFrom))
        Fail();
    QByteArray chunk;
    for (qint64 at = aFrom; at < aTo;) {
        // Chunks are at most 1 MiB: reading 2.5 MiB calls the sink with 1, 1 and 0.5 MiB, each
        // time with the same array refilled.
        chunk.resize(qsizetype(std::min(kChunkBytes, aTo - at)));
        if (file.read(chunk.data(), chunk.size()) != chunk.size())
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
    // A symbolic link is followed to its target, so the move replaces the file the link points at.
    return QFileInfo(name.isSymLink() ? name.symLinkTarget() : name.absoluteFilePath()).absoluteFilePath();
}

bool tkSaftSpool::CanMoveTo(const QString& aFileName) const
{
    const QFileInfo target(Resolved(aFileName));
    // A move is allowed once, onto a missing name or a regular file, and only within the spool's
    // own folder.
    return !fMoved && (!target.exists() || target.isFile()) && target.absolutePath() == fFolder;
}

bool tkSaftSpool::TryMoveTo(const QString& aFileName)
{
    if (!fFile->MoveTo(Resolved(aFileName)))
        return false;
    fMoved = true;
    return true;
}

void tkSaftSpool::Fail() const
{
    Fail(fFile->File().errorString());
}

void tkSaftSpool::Fail(const QString& aReason) const
{
    // An unnamed spool is named by its folder and pattern.
    throw Exception(
        QStringLiteral("Unable to write the file \"%1\": %2").arg(QDir::toNativeSeparators(fFile->Name()), aReason));
}
