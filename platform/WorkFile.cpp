#include "WorkFile.h"

#include "DiskWrite.h"
#include "Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr int kRandomChars = 6;
constexpr int kAttempts = 100;
const QString kRandomStandIn = QStringLiteral("XXXXXX");
// Read and written in large pieces by its users: a buffer would only copy them once more, and hide how much of
// a write the system took.
constexpr QIODevice::OpenMode kOpenMode = QIODevice::ReadWrite | QIODevice::Unbuffered;

QString RandomPart()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString part;
    for (int i = 0; i < kRandomChars; ++i)
        part += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)]);
    return part;
}

std::filesystem::path PathOf(const QString& aFileName)
{
    return std::filesystem::path(QFile::encodeName(aFileName).toStdString());
}

#ifdef Q_OS_UNIX
QString SystemReason(int aError)
{
    return QString::fromLocal8Bit(std::strerror(aError));
}

using tkFileId = std::pair<dev_t, ino_t>;

// The work files this program holds. Its own sweep passes them by: where flock is carried out as a POSIX
// lock (NFS), the lock keeps other programs out but not its own holder, and closing any descriptor of the
// file, even one opened to look at it, would drop it.
class tkHeldFiles
{
public:
    void Add(tkFileId aId)
    {
        QMutexLocker lock(&fMutex);
        fIds.insert(aId);
    }
    void Remove(tkFileId aId)
    {
        QMutexLocker lock(&fMutex);
        fIds.erase(aId);
    }
    bool Holds(tkFileId aId)
    {
        QMutexLocker lock(&fMutex);
        return fIds.count(aId) > 0;
    }

private:
    QMutex fMutex;
    std::set<tkFileId> fIds;
};

tkHeldFiles& HeldFiles()
{
    static tkHeldFiles held;
    return held;
}

tkFileId IdOf(const struct stat& aStat)
{
    return {aStat.st_dev, aStat.st_ino};
}

tkFileId IdOf(int aHandle)
{
    struct stat status = {};
    ::fstat(aHandle, &status);
    return IdOf(status);
}

// The umask can only be read by setting it, which races with every thread making a file, except on Linux,
// which shows it.
mode_t CurrentUmask()
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line; !(line = status.readLine()).isEmpty();) {
            bool ok = false;
            const mode_t mask = line.startsWith("Umask:") ? mode_t(line.mid(6).trimmed().toUInt(&ok, 8)) : 0;
            if (ok)
                return mask;
        }
    }
#endif
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Held until the file is closed. Blocks only while a sweep that found the file unheld removes it.
bool Hold(int aHandle)
{
    int result;
    while ((result = ::flock(aHandle, LOCK_EX)) < 0 && errno == EINTR) {
    }
    return result == 0;
}

// -1 with errno EOPNOTSUPP where the file system (or the kernel) has no unnamed files, or where /proc, through
// which such a file gets a name, is missing.
int OpenUnnamed(const QString& aFolder)
{
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int handle = ::open(QFile::encodeName(aFolder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // A kernel without them takes the flag for a folder to open.
        if (handle >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
            return handle;
    }
#else
    (void)aFolder;
#endif
    errno = EOPNOTSUPP;
    return -1;
}
#endif
}

TWorkFile::TWorkFile(QString aFolder, QString aPrefix, QString aSuffix)
    : fFolder(std::move(aFolder)), fPrefix(std::move(aPrefix)), fSuffix(std::move(aSuffix)),
      fFile(std::make_unique<QFile>())
{
}

TWorkFile::~TWorkFile()
{
    if (!fFile->isOpen())
        return;
#ifdef Q_OS_UNIX
    HeldFiles().Remove(IdOf(fFile->handle()));
    // Removed while still held: a sweep never sees it unheld under its name.
    if (!fMoved && !fName.isEmpty())
        ::unlink(QFile::encodeName(fName).constData());
    fFile->close();
#else
    fFile->close();
    if (!fMoved && !fName.isEmpty())
        QFile::remove(fName);
#endif
}

bool TWorkFile::Open()
{
    RemoveLeftOver();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!MakeUnnamed() || (!fFile->isOpen() && !MakeNamed()))
            return false;
#ifdef Q_OS_UNIX
        // A named file that a sweep removed between its making and its lock is made again under another name.
        // Where the file system keeps no locks, the file is not held and no sweep removes it.
        struct stat status = {};
        if (Hold(fFile->handle()) && !fName.isEmpty() && ::fstat(fFile->handle(), &status) == 0
            && status.st_nlink == 0) {
            fFile->close();
            fName.clear();
            continue;
        }
        HeldFiles().Add(IdOf(fFile->handle()));
#endif
        return true;
    }
    fError = QStringLiteral("each file made there was removed at once");
    return false;
}

bool TWorkFile::MakeUnnamed()
{
#ifdef Q_OS_UNIX
    const int handle = OpenUnnamed(fFolder);
    if (handle < 0 && errno != EOPNOTSUPP) {
        fError = SystemReason(errno);
        return false;
    }
    if (handle >= 0 && !fFile->open(handle, kOpenMode, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        fError = fFile->errorString();
        return false;
    }
#endif
    return true;
}

bool TWorkFile::MakeNamed()
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString name = RandomName();
        fFile->setFileName(name);
        // A new file only, which never follows a link planted under the name.
        if (fFile->open(kOpenMode | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            fName = name;
            return true;
        }
        if (!QFileInfo::exists(name))
            break;
    }
    fError = fFile->errorString();
    return false;
}

QString TWorkFile::RandomName() const
{
    return QDir(fFolder).filePath(fPrefix + RandomPart() + fSuffix);
}

QString TWorkFile::Name() const
{
    return fName.isEmpty() ? PatternName() : fName;
}

QString TWorkFile::PatternName() const
{
    return QDir(fFolder).filePath(fPrefix + kRandomStandIn + fSuffix);
}

bool TWorkFile::MoveTo(const QString& aFileName)
{
    SetModeFor(aFileName);
    QString reason;
    if (!SyncToDisk(*fFile, reason))
        Fail(aFileName, reason);
    const bool hadName = !fName.isEmpty();
    std::error_code error;
    if (hadName || GiveName())
        std::filesystem::rename(PathOf(fName), PathOf(aFileName), error);
    if (fName.isEmpty() || error) {
        TakeBack(hadName);
        return false;
    }
    fName = aFileName;
    fMoved = true;
    if (!SyncFolderOf(aFileName, reason))
        Fail(aFileName, reason);
    return true;
}

void TWorkFile::SetModeFor(const QString& aFileName)
{
#ifdef Q_OS_UNIX
    struct stat replaced = {};
    const mode_t mode = ::stat(QFile::encodeName(aFileName).constData(), &replaced) == 0 ? replaced.st_mode & 07777
                                                                                         : 0666 & ~CurrentUmask();
    if (::fchmod(fFile->handle(), mode) != 0)
        Fail(aFileName, SystemReason(errno));
#else
    (void)aFileName;           // Windows keeps no such mode
#endif
}

bool TWorkFile::GiveName()
{
#ifdef Q_OS_UNIX
    // A rename needs a name to start from, and linkat replaces no file: the unnamed file gets one of the
    // pattern first, held as the file is.
    const QByteArray source = "/proc/self/fd/" + QByteArray::number(fFile->handle());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString name = RandomName();
        if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW)
            == 0) {
            fName = name;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
#endif
    return false;
}

void TWorkFile::TakeBack(bool aHadName)
{
#ifdef Q_OS_UNIX
    if (!aHadName && !fName.isEmpty())
        ::unlink(QFile::encodeName(fName).constData());
    ::fchmod(fFile->handle(), 0600);
#endif
    if (!aHadName)
        fName.clear();
}

void TWorkFile::RemoveLeftOver() const
{
    const QDir folder(fFolder);
    const QStringList names = folder.entryList({fPrefix + u'*' + fSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!IsOfPattern(name))
            continue;
        const QString path = folder.filePath(name);
#ifdef Q_OS_UNIX
        const QByteArray native = QFile::encodeName(path);
        struct stat named = {}, opened = {};
        if (::lstat(native.constData(), &named) != 0 || !S_ISREG(named.st_mode) || HeldFiles().Holds(IdOf(named)))
            continue;
        const int handle = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0)
            continue;
        // Whoever held it is gone, and its lock with it; the name must still be that file's.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && ::fstat(handle, &opened) == 0 && IdOf(opened) == IdOf(named))
            ::unlink(native.constData());
        ::close(handle);
#else
        QFile::remove(path);   // refused while the program that made it holds it open
#endif
    }
}

bool TWorkFile::IsOfPattern(const QString& aName) const
{
    if (aName.size() != fPrefix.size() + kRandomChars + fSuffix.size() || !aName.startsWith(fPrefix)
        || !aName.endsWith(fSuffix))
        return false;
    const QStringView random = QStringView(aName).sliced(fPrefix.size(), kRandomChars);
    return std::all_of(random.begin(), random.end(),
                       [](QChar aChar) { return aChar.isDigit() || (aChar.isLetter() && aChar.unicode() < 128); });
}

void TWorkFile::Fail(const QString& aFileName, const QString& aReason) const
{
    throw Exception(
        QStringLiteral("Unable to write the file \"%1\": %2").arg(QDir::toNativeSeparators(aFileName), aReason));
}
