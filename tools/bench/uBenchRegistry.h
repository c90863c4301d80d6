#pragma once

// What the export benchmark measures beside the export: the registry it reads, and the time of merely
// reading and parsing its receipts.

#include "TDateTime.h"

#include <QString>

// Adds copies of the registry's first receipts, with numbers of their own, until it holds aCount: a
// registry of a million receipts in a fraction of the generator's time. The copies keep their dates,
// texts and references, so the export meets the same documents again.
void FillRegistryByCopying(const QString& aFileName, int aCount);

// Reads the stored receipts of the period as the export's loading does and nothing more, on one thread:
// one query, read by the loading's own reader of the rows with its parsing done inline. Returns the
// number of receipts read; raises what reading or parsing one of them raised.
int ReadAndParseReceipts(const QString& aFileName, TDateTime aFirstDay, TDateTime aLastDay);
