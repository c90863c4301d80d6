#include "uSAFTCheck_Findings.h"

kFindings::kFindings()
{
    fSpool.open();
}

void kFindings::Error(qint64 aLine, const QString& aDocument, const QString& aMessage)
{
    ++fErrors;
    Add("error", aLine, aDocument, aMessage);
}

void kFindings::Warning(qint64 aLine, const QString& aDocument, const QString& aMessage)
{
    ++fWarnings;
    Add("warning", aLine, aDocument, aMessage);
}

void kFindings::Add(const char* aKind, qint64 aLine, const QString& aDocument, const QString& aMessage)
{
    QString where;
    if (aLine > 0)
        where = QStringLiteral(", line %1").arg(aLine);
    if (!aDocument.isEmpty())
        where += QStringLiteral(", ") + aDocument;
    fSpool.write(QString(QLatin1String(aKind) + where + QStringLiteral(": ") + aMessage + u'\n').toUtf8());
}

QString kFindings::Summary(const QString& aFile, qint64 aDocuments) const
{
    return QStringLiteral("%1: %2 documents, %3 errors, %4 warnings: %5")
        .arg(aFile)
        .arg(aDocuments)
        .arg(fErrors)
        .arg(fWarnings)
        .arg(Valid() ? QStringLiteral("valid") : QStringLiteral("not valid"));
}

bool kFindings::WriteReport(const std::function<bool(const QByteArray&)>& aWrite, const QString& aFile,
                            qint64 aDocuments)
{
    bool ok = aWrite((Summary(aFile, aDocuments) + u'\n').toUtf8());
    fSpool.seek(0);
    while (ok && !fSpool.atEnd())
        ok = aWrite(fSpool.readLine());
    fSpool.seek(fSpool.size());
    return ok;
}
