// The audit file of the last Process as text and as the files it is saved to.
#include "uSAFTPT_Controller.h"

#include "Cp1252.h"
#include "Exception.h"
#include "OutputFile.h"
#include "uSAFTPT_Spool.h"
#include "uTK_Mercalto.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// Copies whole lines, each self-closing tag spelled as a start and an end tag. The writer escapes every
// ">" of a text, so a line that ends in "/>" holds one empty element, which starts at the line's "<".
void AppendExpanded(QByteArray& aOut, QByteArrayView aLines)
{
    static const QByteArray kEmptyEnd = QByteArrayLiteral("/>\r\n");
    qsizetype from = 0;
    for (qsizetype end; (end = aLines.indexOf(kEmptyEnd, from)) >= 0; from = end + 2) {
        const qsizetype lineStart = aLines.lastIndexOf('\n', end) + 1;
        const qsizetype open = aLines.indexOf('<', lineStart) + 1;
        QByteArrayView name = aLines.sliced(open, end - open);
        if (const qsizetype blank = name.indexOf(' '); blank >= 0)
            name = name.first(blank);
        aOut += aLines.sliced(from, end - from);
        aOut += "></";
        aOut += name;
        aOut += '>';
    }
    aOut += aLines.sliced(from);
}
}

QString kSAFTPTController::Output() const
{
    return OutputStart(OutputSize());
}

qint64 kSAFTPTController::OutputSize() const
{
    // The text of the file without the line end of its last line.
    return fDocument ? fDocument->Size() - kLineEnd.size() : 0;
}

QString kSAFTPTController::OutputStart(qsizetype aMaxChars) const
{
    if (!fDocument)
        return {};
    // One byte of the code page is one character.
    return Cp1252::Decode(fDocument->Read(0, std::min<qint64>(aMaxChars, OutputSize())));
}

void kSAFTPTController::SaveOutput(const QString& aFileName) const
{
    Save(aFileName, false);
}

bool kSAFTPTController::SaveToFile(const QString& aFileName) const
{
    Save(aFileName, true);
    return true;
}

void kSAFTPTController::Save(const QString& aFileName, bool aExpandEmptyElements) const
{
    if (!fDocument)
        throw Exception(QStringLiteral("There is no audit file to save: run the export first"));
    CheckOutputTarget(aFileName);
    // Made beside its target, the file is put in place as it is.
    if (!aExpandEmptyElements && fDocument->CanMoveTo(aFileName) && fDocument->TryMoveTo(aFileName))
        return;
    TOutputFile file(aFileName);
    file.Open();
    if (!aExpandEmptyElements) {
        fDocument->Read(0, fDocument->Size(), [&file](const QByteArray& aBytes) { file.Write(aBytes); });
    } else {
        // A chunk ends anywhere: its last, partial line waits for the next one.
        QByteArray pending, expanded;
        fDocument->Read(0, fDocument->Size(), [&](const QByteArray& aBytes) {
            pending += aBytes;
            const qsizetype whole = pending.lastIndexOf('\n') + 1;
            expanded.clear();
            AppendExpanded(expanded, QByteArrayView(pending).first(whole));
            file.Write(expanded);
            pending.remove(0, whole);
        });
        file.Write(pending);
    }
    file.Commit();
}

void kSAFTPTController::ReleaseOutput()
{
    fDocument.reset();
}

void kSAFTPTController::CheckOutputTarget(const QString& aFileName) const
{
    const QString registry = fProxy ? fProxy->DbName() : QString();
    if (!registry.isEmpty() && IsSameFile(aFileName, registry))
        throw Exception(QStringLiteral("The audit file cannot be written over the registry database %1")
                            .arg(QDir::toNativeSeparators(QFileInfo(registry).absoluteFilePath())));
}
