/*
 * Test helpers that run a program under controlled file-system conditions and then check what it
 * did. RunOnSmallFileSystem wraps the program in unshare and a shell script. The script mounts a
 * tmpfs seeded with Dir's files, optionally fills it, runs the program, and copies what is left to
 * After. A marker on stderr separates a failed setup from the program's own exit code.
 * ShimEnvironment builds the environment for the preloaded shim, and WrittenOutBeforeNamed reads
 * that shim's log, matching files by the device:inode ids IdOf produces.
 */
#include "FileSystemSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {
// Marks a run in which no file system could be made, apart from any exit code of the program.
const QString kNoFileSystem = QStringLiteral("no small file system here");

// Run by sh inside the namespace: size, full, dir, after, then the program and its arguments.
const QString kMountAndRun = QStringLiteral(R"(
size=$1 full=$2 dir=$3 after=$4; shift 4
seed=$(mktemp -d) && cp -a "$dir/." "$seed/" && mount -t tmpfs -o "size=$size" tmpfs "$dir" \
  && cp -a "$seed/." "$dir/" || { echo "%1" >&2; exit 1; }
rm -rf "$seed"
if [ "$full" = 1 ]; then cat /dev/zero > "$dir/.filler" 2>/dev/null; fi
"$@"; code=$?
rm -f "$dir/.filler"
mkdir -p "$after" && cp -a "$dir/." "$after/"
exit $code
)");

// Gives the same "device:inode" form the shim writes, so log entries can be compared as plain
// strings; empty when stat fails, for example when the file does not exist.
QString IdOf(const QString& aFileName)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(aFileName).constData(), &status) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(status.st_dev).arg(status.st_ino);
}
}

// umask returns the mask it replaces, so one call both sets aMask and keeps the old mask for the
// destructor to put back.
TUmaskScope::TUmaskScope(unsigned aMask) : fPrevious(::umask(mode_t(aMask)))
{
}

TUmaskScope::~TUmaskScope()
{
    ::umask(mode_t(fPrevious));
}

bool RunOnSmallFileSystem(const tSmallFileSystem& aDisk, const QString& aProgram, const QStringList& aArguments,
                          tProgramRun& aRun)
{
    // With no unshare on the PATH no namespace can be made, so false lets the test skip instead of
    // fail.
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return false;
    // -r maps the user to root and -m gives a mount namespace. The second "sh" becomes the
    // script's $0, so Size, Full, Dir and After are $1 to $4, and the program and aArguments
    // follow the script's "shift 4".
    QStringList arguments = {QStringLiteral("-rm"),
                             QStringLiteral("sh"),
                             QStringLiteral("-c"),
                             kMountAndRun.arg(kNoFileSystem),
                             QStringLiteral("sh"),
                             aDisk.Size,
                             aDisk.Full ? QStringLiteral("1") : QStringLiteral("0"),
                             aDisk.Dir,
                             aDisk.After,
                             aProgram};
    aRun = RunProgram(QStringLiteral("unshare"), arguments + aArguments);
    // A failed mount makes the script print kNoFileSystem, and a message with "unshare:" comes
    // from unshare itself. Either one, or a negative exitCode, counts as no file system; any other
    // exit code is the program's.
    return aRun.exitCode >= 0 && !aRun.err.contains(kNoFileSystem) && !aRun.err.contains("unshare:");
}

QStringList ShimEnvironment(const QStringList& aSettings)
{
    // A sanitized program wants its runtime first among the preloaded libraries; the shim needs none.
    QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    if (!sanitizer.isEmpty())
        sanitizer += u':';
    // aSettings follow the two fixed entries. With ASAN_OPTIONS=detect_leaks=0 already set, the
    // second entry is ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0.
    return QStringList{QStringLiteral("LD_PRELOAD=") + QStringLiteral(SYSCALL_SHIM),
                       QStringLiteral("ASAN_OPTIONS=") + sanitizer + QStringLiteral("verify_asan_link_order=0")}
           + aSettings;
}

::testing::AssertionResult WrittenOutBeforeNamed(const QString& aLog, const QString& aFileName)
{
    QFile log(aLog);
    if (!log.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "no log " << aLog.toStdString();
    const QStringList lines = QString::fromLocal8Bit(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QString file = IdOf(aFileName), folder = IdOf(QFileInfo(aFileName).absolutePath());
    const QString name = QFileInfo(aFileName).fileName();
    qsizetype named = -1;
    // Keeps the last rename or link that gave this inode a path ending in the name. For "rename
    // 2049:1234 /tmp/w/out.xml", field 1 is the id, and section(u' ', 2) takes the rest so a path
    // with spaces stays whole.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if ((lines[i].startsWith("rename ") || lines[i].startsWith("link ")) && lines[i].section(u' ', 1, 1) == file
            && QFileInfo(lines[i].section(u' ', 2)).fileName() == name)
            named = i;
    }
    auto failure = [&](const char* aWhat) {
        return ::testing::AssertionFailure()
               << aWhat << " (file " << file.toStdString() << ", folder " << folder.toStdString() << "):\n"
               << lines.join(u'\n').toStdString();
    };
    if (named < 0)
        return failure("the file never got its name");
    // first(named) holds only the lines before the naming, and contains compares whole lines, so
    // an exact "fsync <id>" must precede it.
    if (!lines.first(named).contains(QStringLiteral("fsync ") + file))
        return failure("the file was not written out before it got its name");
    // sliced(named) starts at the naming line itself, so the folder's fsync must come at or after
    // that point.
    if (!lines.sliced(named).contains(QStringLiteral("fsync ") + folder))
        return failure("its folder was not written out after it");
    return ::testing::AssertionSuccess();
}
