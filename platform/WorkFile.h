#pragma once

// A file a program keeps for itself while it works, in a folder it is given, and removes when it is done
// unless it was moved in place under a name. Where the system allows (Linux, on most local file systems) the
// file has no name in the folder, so that not even a killed program leaves it behind. Elsewhere (a network
// share, Windows) it is named by its pattern, the prefix, six letters or digits and the suffix, and held
// while it is open: by an advisory lock (flock) on Unix, by the open file itself on Windows, which removes no
// file another program holds open. Opening one removes the files of its pattern in its folder that nobody
// holds: what programs killed while they worked left there. A file still held is never removed. A lock
// rather than a process number written down: it ends with its holder however the holder ends, is never
// mistaken for a later process given the same number, and holds for programs on other machines that share
// the folder. Where the file system keeps no locks, no file is removed.

#include <QString>
#include <memory>

class QFile;

class TWorkFile
{
public:
    TWorkFile(QString aFolder, QString aPrefix, QString aSuffix);
    ~TWorkFile();
    TWorkFile(const TWorkFile&) = delete;
    TWorkFile& operator=(const TWorkFile&) = delete;

    // Removes what killed programs left, then makes the file, empty, for reading and writing, without a
    // buffer of its own. False, with the reason in ErrorString, when the folder cannot hold it.
    bool Open();
    QString ErrorString() const { return fError; }

    // The open file; the program reads, writes and copies through it.
    QFile& File() const { return *fFile; }
    // The file's name; its folder and pattern while it has none.
    QString Name() const;

    // Puts the file in place as aFileName, a name in its folder: gives it the mode of the file it replaces
    // (the one the umask gives a new file when there is none), writes it out to the disk, renames it and
    // writes the folder out. The file stays open and readable and is no longer removed. False when the
    // system refuses the rename (an open file on Windows): the file is then as it was. Raises "Unable to
    // write the file "<aFileName>": <reason>" when the file or its name cannot be put on the disk.
    bool MoveTo(const QString& aFileName);

private:
    // The file without a name where the system allows; true, with no file, where it does not.
    bool MakeUnnamed();
    bool MakeNamed();
    QString RandomName() const;
    // The mode of the file aFileName names, or the one the umask gives a new file.
    void SetModeFor(const QString& aFileName);
    // Links an unnamed file under a random name of the pattern; false where it cannot.
    bool GiveName();
    // After a refused rename: the file as it was, unnamed if it was, private again.
    void TakeBack(bool aHadName);
    [[noreturn]] void Fail(const QString& aFileName, const QString& aReason) const;
    // The files of the pattern in the folder that nobody holds.
    void RemoveLeftOver() const;
    bool IsOfPattern(const QString& aName) const;
    QString PatternName() const;

    QString fFolder;
    QString fPrefix;
    QString fSuffix;
    std::unique_ptr<QFile> fFile;
    QString fName;   // empty while the file has none
    QString fError;
    bool fMoved = false;
};
