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
std::unique_ptr<TDbCursor> ReadPersistedRecordset(const QString& aXml);
