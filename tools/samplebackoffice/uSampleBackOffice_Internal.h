#pragma once

// Inside the sample back office.

#include <QString>
#include <QVariantList>

class TDbConnection;

// Inserts one row, every value in column order as a parameter.
void InsertRow(TDbConnection& aConnection, const QString& aTable, const QVariantList& aValues);
