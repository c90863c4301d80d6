#pragma once

// What saftcheck found, spooled to a temporary file as it is found so that a file with a million faults
// costs no memory, and the report made of it. When the temporary space cannot hold them all, the report
// says how many it lacks.

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>
#include <functional>

class kFindings
{
public:
    kFindings();

    // aLine 0 when the finding has no place in the file, aDocument empty when it concerns no document.
    void Error(qint64 aLine, const QString& aDocument, const QString& aMessage);
    void Warning(qint64 aLine, const QString& aDocument, const QString& aMessage);

    qint64 Errors() const { return fErrors; }
    qint64 Warnings() const { return fWarnings; }
    bool Valid() const { return fErrors == 0; }
    // False once a finding could not be held in temporary space: the report lacks it.
    bool Complete() const { return fLost == 0; }
    // How many findings the report lacks, and why.
    QString LostMessage() const;

    // The summary line "<file>: <n> documents, <e> errors, <w> warnings: valid" (or "not valid"), then
    // one line per finding in the order found, in UTF-8; last, when it is not complete, the line
    // "error: " and LostMessage().
    QString Summary(const QString& aFile, qint64 aDocuments) const;
    // Hands the report to aWrite line by line; false as soon as aWrite fails.
    bool WriteReport(const std::function<bool(const QByteArray&)>& aWrite, const QString& aFile, qint64 aDocuments);

private:
    void Add(const char* aKind, qint64 aLine, const QString& aDocument, const QString& aMessage);
    void Spool();

    QTemporaryFile fSpool;
    QByteArray fPending;   // whole lines, not yet in the spool
    qint64 fPendingCount = 0;
    qint64 fSpooled = 0;   // the bytes of the spool known to be written
    QString fSpoolError;   // why the spool failed; nothing is spooled after it
    qint64 fLost = 0;
    qint64 fErrors = 0;
    qint64 fWarnings = 0;
};
