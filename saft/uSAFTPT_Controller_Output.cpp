// The document as text and as a file.
#include "uSAFTPT_Controller.h"

#include "Cp1252.h"
#include "Exception.h"
#include "OutputFile.h"
#include "uSAFTPT_XmlText.h"
#include "uTK_Mercalto.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr qsizetype kFlushBytes = 1 << 20;
}

QString kSAFTPTController::Output() const
{
    if (!fXml)
        return {};
    QString text;
    WriteIndentedXml(*fXml, [&text](const QByteArray& aLine) {
        if (!text.isEmpty())
            text += QLatin1String("\r\n");
        text += QString::fromUtf8(aLine);
    });
    // The file is read in windows-1252: what it cannot hold shows as "?" already here.
    return Cp1252::Decode(Cp1252::Encode(text));
}

bool kSAFTPTController::SaveToFile(const QString& aFileName) const
{
    if (!fXml)
        throw Exception(QStringLiteral("There is no audit file to save: run the export first"));
    CheckOutputTarget(aFileName);
    TOutputFile file(aFileName);
    file.Open();
    QByteArray buffer;
    buffer.reserve(kFlushBytes + 4096);
    WriteIndentedXml(*fXml, [&](const QByteArray& aLine) {
        // Empty tags are few: only their lines take the round through text.
        buffer += aLine.contains("/>") ? Cp1252::Encode(ExpandEmptyElements(QString::fromUtf8(aLine)))
                                       : Cp1252::EncodeUtf8(aLine);
        buffer += "\r\n";
        if (buffer.size() >= kFlushBytes) {
            file.Write(buffer);
            buffer.clear();
        }
    });
    file.Write(buffer);
    file.Commit();
    return true;
}

void kSAFTPTController::CheckOutputTarget(const QString& aFileName) const
{
    const QString registry = fProxy ? fProxy->DbName() : QString();
    if (!registry.isEmpty() && IsSameFile(aFileName, registry))
        throw Exception(QStringLiteral("The audit file cannot be written over the registry database %1")
                            .arg(QDir::toNativeSeparators(QFileInfo(registry).absoluteFilePath())));
}
