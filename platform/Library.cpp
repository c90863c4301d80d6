/*
 * Loads a shared library from an absolute path and owns the handle: Load opens it or reports why
 * not, Resolve looks up symbols, and the destructor unloads it.
 */
#include "Library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

std::unique_ptr<TLibrary> TLibrary::Load(const QString& aFileName, QString& aError)
{
    // An absolute path keeps the loader from looking anywhere but here.
    const QString path = QDir::toNativeSeparators(QFileInfo(aFileName).absoluteFilePath());
#ifdef Q_OS_WIN
    HMODULE handle =
        LoadLibraryExW(reinterpret_cast<const wchar_t*>(path.utf16()), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle) {
        // On Windows the error text is only the numeric system error code.
        aError = QString::number(GetLastError());
        return nullptr;
    }
#else
    // RTLD_NOW resolves all symbols at load, so missing ones fail here rather than at first call;
    // RTLD_LOCAL keeps its symbols from serving later libraries.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        aError = text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown loader error");
        return nullptr;
    }
#endif
    // Cleared on success so callers can test aError alone.
    aError.clear();
    return std::unique_ptr<TLibrary>(new TLibrary(path, reinterpret_cast<void*>(handle)));
}

TLibrary::~TLibrary()
{
#ifdef Q_OS_WIN
    FreeLibrary(reinterpret_cast<HMODULE>(fHandle));
#else
    dlclose(fHandle);
#endif
}

void* TLibrary::Resolve(const char* aName) const
{
#ifdef Q_OS_WIN
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(fHandle), aName));
#else
    return dlsym(fHandle, aName);
#endif
}
