// Preloaded (LD_PRELOAD) into a program a test runs, it shows the test what the program asks of the file
// system, and can take a feature away from it:
// - SHIM_NO_UNNAMED_FILES set: opening a file with O_TMPFILE fails with EOPNOTSUPP, as on a network share;
// - SHIM_LOG=<file>: each fsync, fdatasync, rename and link the program makes is appended to the file, one a
//   line, a file given by its device and inode: "fsync 2049:1234", "rename 2049:1234 <new name>",
//   "link 2049:1234 <new name>" (the inode a rename or link gives the new name);
// - SHIM_STOP_AFTER_LOCK=<text>: the program stops itself (SIGSTOP) once it holds the first file whose path
//   holds the text under a blocking exclusive flock, as if it were still at work when the test looks; the test
//   then kills it or lets it go on.
// It reaches the system's own calls through dlsym(RTLD_NEXT), and is built without sanitizers.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
template <typename F>
F Next(const char* aName)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, aName));
}

bool NoUnnamedFiles(int aFlags)
{
    return (aFlags & O_TMPFILE) == O_TMPFILE && std::getenv("SHIM_NO_UNNAMED_FILES");
}

bool TakesMode(int aFlags)
{
    return (aFlags & O_CREAT) || (aFlags & O_TMPFILE) == O_TMPFILE;
}

std::string Id(const struct stat& aStat)
{
    return std::to_string(aStat.st_dev) + ':' + std::to_string(aStat.st_ino);
}

void Log(const std::string& aLine)
{
    const char* log = std::getenv("SHIM_LOG");
    if (!log)
        return;
    static auto open = Next<int (*)(const char*, int, ...)>("open");
    const int handle = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0)
        return;
    const std::string line = aLine + '\n';
    [[maybe_unused]] const ssize_t written = ::write(handle, line.data(), line.size());
    ::close(handle);
}

std::string PathOf(int aHandle)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(aHandle);
    const ssize_t size = ::readlink(link.c_str(), path, sizeof path - 1);
    return std::string(path, size_t(size > 0 ? size : 0));
}

void LogSync(int aHandle)
{
    struct stat status = {};
    if (::fstat(aHandle, &status) == 0)
        Log("fsync " + Id(status));
}

// After a rename or a link the new name leads to the file.
void LogNewName(const char* aWhat, int aFolder, const char* aNewName)
{
    struct stat status = {};
    if (::fstatat(aFolder, aNewName, &status, AT_SYMLINK_NOFOLLOW) == 0)
        Log(std::string(aWhat) + ' ' + Id(status) + ' ' + aNewName);
}

template <typename F, typename... A>
int Opened(const char* aName, int aFlags, va_list aArguments, A... aLeading)
{
    const mode_t mode = TakesMode(aFlags) ? mode_t(va_arg(aArguments, int)) : 0;
    if (NoUnnamedFiles(aFlags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static auto next = Next<F>(aName);
    return next(aLeading..., aFlags, mode);
}
}

extern "C" {
int open(const char* aPath, int aFlags, ...)
{
    va_list arguments;
    va_start(arguments, aFlags);
    const int result = Opened<int (*)(const char*, int, ...)>("open", aFlags, arguments, aPath);
    va_end(arguments);
    return result;
}

int open64(const char* aPath, int aFlags, ...)
{
    va_list arguments;
    va_start(arguments, aFlags);
    const int result = Opened<int (*)(const char*, int, ...)>("open64", aFlags, arguments, aPath);
    va_end(arguments);
    return result;
}

int openat(int aFolder, const char* aPath, int aFlags, ...)
{
    va_list arguments;
    va_start(arguments, aFlags);
    const int result = Opened<int (*)(int, const char*, int, ...)>("openat", aFlags, arguments, aFolder, aPath);
    va_end(arguments);
    return result;
}

int openat64(int aFolder, const char* aPath, int aFlags, ...)
{
    va_list arguments;
    va_start(arguments, aFlags);
    const int result = Opened<int (*)(int, const char*, int, ...)>("openat64", aFlags, arguments, aFolder, aPath);
    va_end(arguments);
    return result;
}

int flock(int aHandle, int aOperation)
{
    static auto next = Next<int (*)(int, int)>("flock");
    static bool stopped = false;
    const int result = next(aHandle, aOperation);
    const char* text = std::getenv("SHIM_STOP_AFTER_LOCK");
    if (result == 0 && aOperation == LOCK_EX && !stopped && text && std::strstr(PathOf(aHandle).c_str(), text)) {
        stopped = true;
        ::raise(SIGSTOP);
    }
    return result;
}

int fsync(int aHandle)
{
    static auto next = Next<int (*)(int)>("fsync");
    const int result = next(aHandle);
    if (result == 0)
        LogSync(aHandle);
    return result;
}

int fdatasync(int aHandle)
{
    static auto next = Next<int (*)(int)>("fdatasync");
    const int result = next(aHandle);
    if (result == 0)
        LogSync(aHandle);
    return result;
}

int rename(const char* aOld, const char* aNew)
{
    static auto next = Next<int (*)(const char*, const char*)>("rename");
    const int result = next(aOld, aNew);
    if (result == 0)
        LogNewName("rename", AT_FDCWD, aNew);
    return result;
}

int renameat(int aOldFolder, const char* aOld, int aNewFolder, const char* aNew)
{
    static auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = next(aOldFolder, aOld, aNewFolder, aNew);
    if (result == 0)
        LogNewName("rename", aNewFolder, aNew);
    return result;
}

int renameat2(int aOldFolder, const char* aOld, int aNewFolder, const char* aNew, unsigned aFlags)
{
    static auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int result = next(aOldFolder, aOld, aNewFolder, aNew, aFlags);
    if (result == 0)
        LogNewName("rename", aNewFolder, aNew);
    return result;
}

int linkat(int aOldFolder, const char* aOld, int aNewFolder, const char* aNew, int aFlags)
{
    static auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int result = next(aOldFolder, aOld, aNewFolder, aNew, aFlags);
    if (result == 0)
        LogNewName("link", aNewFolder, aNew);
    return result;
}
}
