#pragma once

// The other half of the export's floor: the time a general XML library takes to print a document of
// the audit file's shape into a file, the same elements at the same depths, as indented lines.

#include <QString>

struct tkPrintTimes
{
    double Seconds = 0;      // by the clock
    double CpuSeconds = 0;   // processor time
    qint64 Bytes = 0;        // printed
};

// Reads aAuditFile back in pieces of whole elements (the header and master files, the sales invoices'
// totals, runs of invoices), parses each piece untimed and times only its printing into aTarget, which
// is removed afterwards. Raises when the audit file cannot be read or a piece not parsed.
tkPrintTimes TimeDocumentPrint(const QString& aAuditFile, const QString& aTarget);
