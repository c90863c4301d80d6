/*
 * Finds where and how the running program sits (its paths, command line, environment, user and
 * host) and wraps a few system services: shell launch, peak-memory readings and flushing file
 * data. Most functions are independent and read the process or environment on each call. The one
 * shared state is the command-line override kept by CommandLineOverride: once SetCommandLine has
 * been called, CommandLine returns that list in place of the real arguments. SystemSettingsDir and
 * UserStateDir build on WindowsDir, Variable and ExeBaseName. ShellExecute relies on
 * SplitParameters to turn one parameter string into a program's arguments.
 */
#include "Environment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QUrl>
#include <QUuid>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
std::optional<QStringList>& CommandLineOverride()
{
    // Empty until SetCommandLine fills it, and it stays set from then on; a function-local static
    // is created on first use.
    static std::optional<QStringList> parameters;
    return parameters;
}
}

namespace Environment {

QString ExePath()
{
    return QCoreApplication::applicationFilePath();
}

QString ExeDir()
{
    QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    // The separator is added only when missing, so callers can append a file name directly.
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

QString ExeBaseName()
{
    return QFileInfo(ExePath()).completeBaseName();
}

QStringList CommandLine()
{
    if (CommandLineOverride())
        return *CommandLineOverride();
    // Drops the first argument, the program itself, so both branches return only the parameters.
    return QCoreApplication::arguments().mid(1);
}

void SetCommandLine(const QStringList& aParameters)
{
    CommandLineOverride() = aParameters;
}

QString Variable(const QString& aName)
{
    return qEnvironmentVariable(aName.toUtf8().constData());
}

QString ComputerName()
{
    QString name = Variable(QStringLiteral("COMPUTERNAME"));
    return name.isEmpty() ? QHostInfo::localHostName() : name;
}

QString UserName()
{
    QString name = Variable(QStringLiteral("USERNAME"));
    return name.isEmpty() ? Variable(QStringLiteral("USER")) : name;
}

QString WindowsDir()
{
    QString dir = Variable(QStringLiteral("SAFT_WINDOWS_DIR"));
#ifdef Q_OS_WIN
    if (dir.isEmpty())
        dir = Variable(QStringLiteral("WINDIR"));
#else
    if (dir.isEmpty())
        dir = QStringLiteral("/etc");
#endif
    // Strips every trailing slash or backslash but stops at one character, so "/etc//" becomes
    // "/etc" while "/" stays "/".
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    return QDir::toNativeSeparators(dir);
}

QString SystemSettingsDir()
{
#ifdef Q_OS_WIN
    return {};
#else
    // With the default /etc and an executable named "shop", this gives /etc/shop.
    return QDir::toNativeSeparators(QDir(WindowsDir()).filePath(ExeBaseName()));
#endif
}

QString UserStateDir()
{
#ifdef Q_OS_WIN
    const QString base = Variable(QStringLiteral("LOCALAPPDATA"));
#else
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    QString base = Variable(QStringLiteral("XDG_STATE_HOME"));
    // An unset variable is empty and so also fails this test, which sends it to the HOME fallback.
    if (!QDir::isAbsolutePath(base)) {
        const QString home = Variable(QStringLiteral("HOME"));
        base = QDir::isAbsolutePath(home) ? QDir(home).filePath(QStringLiteral(".local/state")) : QString();
    }
#endif
    // Covers an empty LOCALAPPDATA on Windows and a missing or relative HOME elsewhere.
    if (!QDir::isAbsolutePath(base))
        return {};
    return QDir::toNativeSeparators(QDir(base).filePath(ExeBaseName()));
}

bool InstalledWithSystem()
{
#ifdef Q_OS_WIN
    return false;
#else
    // cleanPath removes "." and ".." first, so a path such as /opt/../usr/bin is judged by where
    // it really leads.
    return QDir::cleanPath(QCoreApplication::applicationDirPath()).startsWith(QLatin1String("/usr/"));
#endif
}

QString LocalIP()
{
    const auto addresses = QNetworkInterface::allAddresses();
    // Returns the first match in the order Qt lists addresses, so a host with several interfaces
    // gets whichever comes first.
    for (const QHostAddress& a : addresses)
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

QString NewGuidString(bool aWithBraces)
{
    return QUuid::createUuid().toString(aWithBraces ? QUuid::WithBraces : QUuid::WithoutBraces).toUpper();
}

QStringList SplitParameters(const QString& aParameters)
{
    QStringList out;
    QString current;
    bool quoted = false, any = false;
    // Traced: a "b c" "" gives "a", "b c" and an empty parameter. A quote sets any, so an empty
    // quoted pair still yields a parameter, while runs of blanks yield nothing.
    for (QChar c : aParameters) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any)
                out << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        out << current;
    return out;
}

int ShellExecute(const QString& aFile, const QString& aVerb, const QString& aParameters)
{
    // kOk only has to be above 32, as the header promises; every failure maps to kFileNotFound.
    constexpr int kFileNotFound = 2, kOk = 42;
    if (aVerb.isEmpty() || aVerb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0) {
        QFileInfo info(aFile);
        // A document that is not executable goes to the desktop's default handler; programs, and
        // names that are not existing files, are started directly.
        if (info.isFile() && !info.isExecutable())
            return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? kOk : kFileNotFound;
        return QProcess::startDetached(aFile, SplitParameters(aParameters)) ? kOk : kFileNotFound;
    }
    // Any other verb goes straight to the desktop handler, and fromUserInput also accepts web
    // addresses as well as paths.
    return QDesktopServices::openUrl(QUrl::fromUserInput(aFile)) ? kOk : kFileNotFound;
}

qint64 PeakMemoryBytes()
{
#ifdef Q_OS_LINUX
    // The high-water mark of the resident set, which ResetPeakMemory can start over.
    QFile status(QStringLiteral("/proc/self/status"));
    // When the file cannot be read or has no VmHWM line, the code falls through to getrusage.
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;   // kB
#endif
#ifdef Q_OS_UNIX
    rusage usage{};
    // ru_maxrss is not reset by ResetPeakMemory, so this fallback gives the peak over the whole
    // process life.
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return qint64(usage.ru_maxrss) * 1024;   // kilobytes on Linux
#endif
    return 0;
}

bool ResetPeakMemory()
{
#ifdef Q_OS_LINUX
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the high-water mark that PeakMemoryBytes reads from VmHWM.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
#else
    return false;
#endif
}

bool WriteOutFileData()
{
#ifdef Q_OS_UNIX
    ::sync();
    // sync returns no status, so success is assumed once it has been called.
    return true;
#else
    return false;
#endif
}

}
