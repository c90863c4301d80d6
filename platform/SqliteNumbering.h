#pragma once

#include "DbEngine.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>

// The numbering batches of the back office, answered on an SQLite file. The server runs them as
// T-SQL batches that lock, seed and increment a counter; here each one runs in one write transaction
// of the engine (which holds the write lock before anything is read, so a second connection waits on
// the busy time-out) and the number it hands out is answered from memory.
//   - the NUMER00F batch: one counter row NMPRG, seeded with 0 when the table is empty;
//   - "exec [dbo.]SP_NextNumDoc '<type>','<period>','<store>','S'|'N','',@n output" followed by
//     "select @n as <name>": one counter row per (ndtdo, ndper, ndneg) in numdoc00f, whose first
//     number is 1.
namespace SqliteNumbering {

// The answer to a numbering batch, run on aDatabase in a transaction of aEngine, its engine; null
// when aSql is none of them.
std::unique_ptr<TDbCursor> Answer(TDbEngine& aEngine, const QSqlDatabase& aDatabase, const QString& aSql);

}
