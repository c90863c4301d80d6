#pragma once

// A file the user names as the place to write to. A regular file (or a missing one) is written beside its
// final name and put in place only when complete, so a failed write leaves an earlier file as it was; a
// symbolic link stays a link and the file it leads to is replaced. A device, a pipe or a terminal is written
// in place: it is never replaced by a file.

#include <QByteArray>
#include <QString>
#include <memory>

class QFileDevice;

class TOutputFile
{
public:
    explicit TOutputFile(QString aFileName);
    ~TOutputFile();

    // Each raises "Unable to write the file "<name>": <reason>", "No space left on device" on a full disk;
    // the name is then as it was.
    void Open();
    void Write(const QByteArray& aBytes);
    // Puts the written file in place: its bytes on the disk, then its name, so that a power cut after it
    // leaves the whole file. A new file gets the mode the umask gives, a replaced one keeps its mode. Without
    // Commit, nothing is changed at the name.
    void Commit();

private:
    QString FinalFileName() const;
    [[noreturn]] void Fail() const;
    [[noreturn]] void Fail(const QString& aReason) const;

    QString fFileName;
    std::unique_ptr<QFileDevice> fFile;
    bool fInPlace = false;
};

// True when both names lead to one existing file, whatever links, symbolic or hard, lie on the way.
bool IsSameFile(const QString& aFileName, const QString& aOtherFileName);
