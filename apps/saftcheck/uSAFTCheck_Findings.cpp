#include "uSAFTCheck_Findings.h"

#include "uSAFTCheck_Files.h"

#include <QDir>

namespace {
// The findings go to the spool in blocks of this size, each written whole before the next: a write that
// fails is seen, and what it lost is counted.
constexpr qsizetype kSpoolBlock = 64 * 1024;
}

kFindings::kFindings()
{
    if (!fSpool.open())
        fSpoolError = fSpool.errorString();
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
    fPending += QString(QLatin1String(aKind) + where + QStringLiteral(": ") + aMessage + u'\n').toUtf8();
    ++fPendingCount;
    if (fPending.size() >= kSpoolBlock)
        Spool();
}

// Once a block is lost, the ones after it are not spooled either: the report has no hole in the middle.
void kFindings::Spool()
{
    if (fSpoolError.isEmpty() && WriteWhole(fSpool, fPending))
        fSpooled += fPending.size();
    else if (fSpoolError.isEmpty())
        fSpoolError = fSpool.errorString();
    if (!fSpoolError.isEmpty())
        fLost += fPendingCount;
    fPending.clear();
    fPendingCount = 0;
}

QString kFindings::LostMessage() const
{
    return QStringLiteral("%1 findings are missing from this report: the temporary folder \"%2\" cannot hold them "
                          "(%3)")
        .arg(fLost)
        .arg(QDir::toNativeSeparators(QDir::tempPath()), fSpoolError);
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
    Spool();
    bool ok = aWrite((Summary(aFile, aDocuments) + u'\n').toUtf8());
    if (fSpool.isOpen()) {
        fSpool.seek(0);
        while (ok && fSpool.pos() < fSpooled) {
            const QByteArray line = fSpool.readLine();
            ok = !line.isEmpty() && aWrite(line);
        }
        fSpool.seek(fSpooled);
    }
    if (ok && !Complete())
        ok = aWrite((QStringLiteral("error: ") + LostMessage() + u'\n').toUtf8());
    return ok;
}
