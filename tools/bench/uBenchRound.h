#pragma once

// One round of the export benchmark on a registry made beforehand: the reading of its receipts, the
// export, and the rest of the floor the export is held against, each step timed by the clock and as
// processor time and each started with the file data of the steps before written out.

#include "uDocumentPrint.h"
#include "uSampleRegistry.h"

#include <QString>
#include <vector>

struct tkRoundFigures
{
    // Read: the period's receipts merely read and parsed, as the export's loading reads them.
    double Read = 0, ReadCpu = 0;
    // Load: connecting, reading, converting and spooling the invoices; Write: header, master files, the
    // spool copied in; Save: the file saved and the controller let go. ExportCpu: the processor time of the whole export, all threads.
    double Load = 0, Write = 0, Save = 0, ExportCpu = 0;
    tkPrintTimes Print;
    // FileWrite: merely writing as many bytes as the audit file holds.
    double FileWrite = 0, FileWriteCpu = 0;
    qint64 FileBytes = 0;
    // Each step's own peak memory (where the system can start the peak over).
    qint64 ReadPeakBytes = 0, ExportPeakBytes = 0;

    double ExportSeconds() const { return Load + Write + Save; }
};

// Measures one round in aFolder, the registry's folder (its auditexport.ini names it): the reading of its
// aReceipts receipts and, unless aReadOnly, the export, the print of its file and the file write. Leaves
// no file of its own behind; raises when the registry does not hold aReceipts receipts or a step fails.
tkRoundFigures MeasureRound(const QString& aFolder, const tkSampleRegistryOptions& aRegistry, int aReceipts,
                            bool aReadOnly);

// The best of aRounds, at least one: each time its least (clock and processor time each on its own, the
// export's load, write and save from the round whose export took least by the clock), each peak memory
// its highest.
tkRoundFigures BestOfRounds(const std::vector<tkRoundFigures>& aRounds);
