#pragma once

// The back office's own functions on the embedded engine, called by the statements (their "dbo."
// dropped by the dialect):
// - fn_Cfg(user, company, name): the configuration value of the name (letter case ignored) for the
//   user, else the one for every user (an empty user), from elcfv00f (cvusr, cvvar, cvval); empty
//   when there is none.
// - fn_RtvAnper(table, key, attribute, sequence): the attribute value of a record, from anper00f
//   (aqarc, aqkey, aqspp, aqseq, aqval); empty when there is none.
// - fn_MStr(number, width, decimals, sign, separator): the number with that many decimals, the
//   separator between whole part and decimals (none when empty), a leading "+" or "-" when sign is
//   "S" (else "-" for a negative number only), zero-padded on the left to width characters.
// Rows marked deleted (annullato "S") count as absent.
#include <QString>

namespace BackOfficeDialect {

// Installs the functions on an open SQLite connection (its sqlite3 handle).
void InstallFunctions(void* aSqliteHandle);

// fn_MStr's text for a value.
QString MStr(double aValue, int aWidth, int aDecimals, const QString& aSign, const QString& aSeparator);

}
