#pragma once

// A small audit file that passes every check of saftcheck, signed with the demo key: five documents in
// two series, one of them cancelled, a credit note and an exempt line.

#include <QString>

QString DemoKeyFile(const char* aName);
// The file's text, declared as windows-1252.
QString SmallAuditFile();
// The text of the whole Invoice element of aText whose number is given.
QString InvoiceOf(const QString& aText, const QString& aNumber);
// Writes aText to aFileName in windows-1252.
void WriteCp1252(const QString& aFileName, const QString& aText);
