#include "OutputFile.h"

#include "Exception.h"

#include <QFileInfo>
#include <QSaveFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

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
    if (!fFile->open(QIODevice::WriteOnly))
        Fail();
}

void TOutputFile::Write(const QByteArray& aBytes)
{
    if (fFile->write(aBytes) != aBytes.size())
        Fail();
}

void TOutputFile::Commit()
{
    if (fInPlace) {
        if (!fFile->flush())
            Fail();
        fFile->close();
    } else if (!static_cast<QSaveFile&>(*fFile).commit()) {
        Fail();
    }
}

void TOutputFile::Fail() const
{
    throw Exception(QStringLiteral("Unable to write the file \"%1\": %2").arg(fFileName, fFile->errorString()));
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
