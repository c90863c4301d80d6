#pragma once

// Reads an audit file once, from beginning to end, with libxml2's streaming reader: checks its encoding,
// that it is well-formed, its namespace and the schema (the XML Schema 1.0 form of the official one, with
// line numbers), and hands each record to the content checks. It never holds more of the document than
// one sales document. A DOCTYPE is an error; the reader goes on without reading anything it names outside
// the file, and the checks take no entity's text into the values they check.

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;
class kAuditFileChecks;
class kFindings;

// Called now and then with the share of the file read so far, 0 to 100.
using tkReadProgress = std::function<void(int aPercent)>;

// Reads aFile, open for reading, to its end: a file, a pipe or standard input, each read once. False when
// it could not be read to its end (not well-formed, truncated, or not in the encoding it declares); the
// reason is among the findings. aFileName names the file in libxml2's messages. The progress is told for
// a file of known size only.
bool ReadAuditFile(QIODevice& aFile, const QString& aFileName, kAuditFileChecks& aChecks, kFindings& aFindings,
                   const tkReadProgress& aProgress);

// The finding about the encoding that the beginning of a file declares, empty when it is windows-1252.
QString EncodingFinding(const QByteArray& aHead);
