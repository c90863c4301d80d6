#include "OutputFile.h"

#include "DiskWrite.h"
#include "Exception.h"

#include <QFileInfo>
#include <QSaveFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
constexpr int kMaxLinkDepth = 128;
}

TOutputFile::TOutputFile(QString aFileName) : fFileName(std::move(aFileName))
{
}

TOutputFile::~TOutputFile() = default;

void TOutputFile::Open()
{
    // QFileInfo follows links: "/dev/stdout" is a pipe or a terminal here, not a file.
    const QFileInfo target(fFileName);
    fInPlace = target.exists() && !target.isFile() && !target.isDir();
    if (fInPlace)
        fFile = std::make_unique<QFile>(fFileName);
    else
        fFile = std::make_unique<QSaveFile>(fFileName);   // follows a symbolic link to the file it names
    // Unbuffered, a write the system refuses fails at once with its reason. The safe-save file tells of a
    // failed flush nowhere and would commit what it holds, an empty file on a full disk.
    if (!fFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail();
}

void TOutputFile::Write(const QByteArray& aBytes)
{
    if (!WriteFully(*fFile, aBytes))
        Fail();
}

void TOutputFile::Commit()
{
    if (fInPlace) {
        fFile->close();
        return;
    }
    // The bytes go to the disk before the name, and the name before "done".
    QString reason;
    if (!SyncToDisk(*fFile, reason))
        Fail(reason);
    if (!static_cast<QSaveFile&>(*fFile).commit())
        Fail();
    if (!SyncFolderOf(FinalFileName(), reason))
        Fail(reason);
}

QString TOutputFile::FinalFileName() const
{
    // The safe-save file replaces the file at the end of a chain of links.
    QFileInfo file(fFileName);
    for (int depth = 0; file.isSymLink() && depth < kMaxLinkDepth; ++depth)
        file.setFile(file.symLinkTarget());
    return file.absoluteFilePath();
}

void TOutputFile::Fail() const
{
    Fail(fFile->errorString());
}

void TOutputFile::Fail(const QString& aReason) const
{
    throw Exception(QStringLiteral("Unable to write the file \"%1\": %2").arg(fFileName, aReason));
}

bool IsSameFile(const QString& aFileName, const QString& aOtherFileName)
{
#ifdef Q_OS_WIN
    const QString a = QFileInfo(aFileName).canonicalFilePath();
    return !a.isEmpty() && a.compare(QFileInfo(aOtherFileName).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#else
    struct stat a = {}, b = {};
    return ::stat(QFile::encodeName(aFileName).constData(), &a) == 0
           && ::stat(QFile::encodeName(aOtherFileName).constData(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
#endif
}
