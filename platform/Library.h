#pragma once

#include <QString>
#include <memory>

// A shared library loaded at run time. Only the file named is loaded, a relative name being taken
// from the current directory: no search path is ever walked, so a library of the same name
// elsewhere cannot stand in for it. The library stays loaded while the object lives.
class TLibrary
{
public:
    // The loaded library, or nothing with aError set to what the system tells: the error number on
    // Windows, the loader's text elsewhere.
    static std::unique_ptr<TLibrary> Load(const QString& aFileName, QString& aError);
    ~TLibrary();
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    const QString& FileName() const { return fFileName; }
    // The exported function of that exact name; null when the library exports none.
    void* Resolve(const char* aName) const;

private:
    TLibrary(QString aFileName, void* aHandle) : fFileName(std::move(aFileName)), fHandle(aHandle) {}
    QString fFileName;
    void* fHandle;
};
