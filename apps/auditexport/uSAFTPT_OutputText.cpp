/*
 * Encodes the text as windows-1252, adds CR LF after any non-empty text, and writes it through
 * TOutputFile once the controller has checked the target.
 */
#include "uSAFTPT_OutputText.h"

#include "Cp1252.h"
#include "OutputFile.h"
#include "uSAFTPT_Controller.h"

void SaveOutputText(const kSAFTPTController& aController, const QString& aFileName, const QString& aText)
{
    aController.CheckOutputTarget(aFileName);
    QByteArray bytes = Cp1252::Encode(aText);
    if (!bytes.isEmpty())
        bytes += "\r\n";
    TOutputFile file(aFileName);
    file.Open();
    file.Write(bytes);
    file.Commit();
}
