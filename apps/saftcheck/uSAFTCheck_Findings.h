#pragma once

// What saftcheck found, spooled to a temporary file as it is found so that a file with a million faults
// costs no memory, and the report made of it.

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

    // The summary line "<file>: <n> documents, <e> errors, <w> warnings: valid" (or "not valid"), then
    // one line per finding in the order found, in UTF-8.
    QString Summary(const QString& aFile, qint64 aDocuments) const;
    // Hands the report to aWrite line by line; false as soon as aWrite fails.
    bool WriteReport(const std::function<bool(const QByteArray&)>& aWrite, const QString& aFile, qint64 aDocuments);

private:
    void Add(const char* aKind, qint64 aLine, const QString& aDocument, const QString& aMessage);
    QTemporaryFile fSpool;
    qint64 fErrors = 0;
    qint64 fWarnings = 0;
};
