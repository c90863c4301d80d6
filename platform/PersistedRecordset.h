#pragma once

#include "DbEngine.h"

#include <QString>
#include <memory>

// Reads a recordset in the XML persistence form of the central service's data layer: the schema
// (s:Schema / s:ElementType / s:AttributeType with s:datatype) and the rows (rs:data/z:row, also
// inside rs:insert), an absent attribute being a Null. Column types: string, the integer types,
// number and currency (exact: money, or the decimal text beyond four decimals), float, boolean
// ("True"/"False", "1"/"0"), dateTime, date, time, bin.hex, uuid; other types read as text.
// Bad input raises an Exception naming the column and the value; a shaped (hierarchical)
// recordset is refused.
//
// Every row holds a cell for every column, so a few bytes of empty row can cost thousands of cells:
// one answer is bounded, and refused past a bound with "The recordset has more than <n> columns"
// (rows, cells), or "An element of the recordset has more than <n> attributes" (a row has one per
// column at most). The defaults hold any real answer: 1024 columns (a table's most), a million
// rows, four million cells (columns times rows, some 128 MB of values). Reading is linear in the
// size of the text, each attribute costing at most the column bound.
struct TRecordsetBounds
{
    int fColumns = 1024;
    int fRows = 1000000;
    qint64 fCells = 4000000;
};

std::unique_ptr<TDbCursor> ReadPersistedRecordset(const QString& aXml, const TRecordsetBounds& aBounds = {});
