#pragma once

// A file of the export's own, kept while the export needs it and removed with the object: the invoices
// written as they are converted, or the finished audit file waiting for its save. It lives in the folder
// it is given, never in a temporary folder that may be held in memory; where the system allows it has no
// name there, so that not even a crash leaves it behind. Elsewhere it is named .SAFT-PT-<six letters or
// digits>.spool and held while the export runs; making one removes those that killed exports left in its
// folder, never one of an export still running (see TWorkFile).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

class TWorkFile;

class tkSaftSpool
{
public:
    // Raises "Unable to write the file "<name>": <reason>" when the folder cannot hold it.
    explicit tkSaftSpool(const QString& aFolder);
    ~tkSaftSpool();
    tkSaftSpool(const tkSaftSpool&) = delete;
    tkSaftSpool& operator=(const tkSaftSpool&) = delete;

    qint64 Size() const { return fSize; }

    // Appends; raises as the constructor does.
    void Write(QByteArrayView aBytes);
    // Appends the bytes of aOther from aFrom up to aTo, copied by the system where it can; raises as
    // the constructor does.
    void Append(const tkSaftSpool& aOther, qint64 aFrom, qint64 aTo);
    // Gives the bytes from aFrom up to aTo back to the system where it can, once nothing needs them
    // (copied into another spool): it need neither keep nor write them out. Read afterwards they are zeros.
    void Release(qint64 aFrom, qint64 aTo);
    // Hands the bytes from aFrom up to aTo to aSink, a megabyte at a time.
    void Read(qint64 aFrom, qint64 aTo, const std::function<void(const QByteArray&)>& aSink) const;
    QByteArray Read(qint64 aFrom, qint64 aTo) const;

    // True when the file can become aFileName by a rename: a regular file (or none yet) in the spool's
    // folder, or a link to one, and the spool not moved before.
    bool CanMoveTo(const QString& aFileName) const;
    // Renames the spool over the file aFileName names (the file a link leads to), whose mode it takes (a
    // new file's the umask gives when there is none), once the spool and then its name are on the disk; the
    // spool stays readable and is no longer removed. False when the system refuses the rename (an open file
    // on some systems): the spool is then as it was. Raises, naming aFileName, when the file cannot be put
    // on the disk.
    bool TryMoveTo(const QString& aFileName);

private:
    [[noreturn]] void Fail() const;
    [[noreturn]] void Fail(const QString& aReason) const;

    // The file a name leads to, links followed.
    static QString Resolved(const QString& aFileName);

    QString fFolder;
    std::unique_ptr<TWorkFile> fFile;
    qint64 fSize = 0;
    bool fMoved = false;
};
