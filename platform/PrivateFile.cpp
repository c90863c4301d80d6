#include "PrivateFile.h"

#include "DiskWrite.h"
#include "Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <filesystem>

namespace {

[[noreturn]] void Fail(const QString& aFileName, const QString& aReason)
{
    throw Exception(
        QStringLiteral("Unable to write the file %1: %2").arg(QDir::toNativeSeparators(aFileName), aReason));
}

std::filesystem::path NativePath(const QString& aFileName)
{
    return std::filesystem::path(aFileName.toStdU16String());
}

}

void WritePrivateFile(const QString& aFileName, const QByteArray& aBytes)
{
    // A new name that no one can foresee, created exclusively and owner-only from its first moment: no
    // one else can have it open, and an existing name, a link included, is never taken for it.
    QFile file(QFileInfo(aFileName).absoluteFilePath() + u'.' + QUuid::createUuid().toString(QUuid::Id128));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                   QFile::ReadOwner | QFile::WriteOwner))
        Fail(aFileName, file.errorString());
    QString reason;
    const bool written = WriteFully(file, aBytes) && SyncToDisk(file, reason);
    if (reason.isEmpty())
        reason = file.errorString();
    file.close();
    // The rename replaces the entry at the name, whatever it is, and does not follow a link there.
    std::error_code error;
    if (written)
        std::filesystem::rename(NativePath(file.fileName()), NativePath(aFileName), error);
    if (!written || error) {
        file.remove();
        Fail(aFileName, written ? QString::fromStdString(error.message()) : reason);
    }
}
