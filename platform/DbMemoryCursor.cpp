/*
 * Serves rows from a flat cell vector; the row count is the number of cells divided by the number
 * of fields, or 0 when there are no fields.
 */
#include "DbEngine.h"

TDbMemoryCursor::TDbMemoryCursor(QStringList aFieldNames, std::vector<QVariant> aCells)
    : fFieldNames(std::move(aFieldNames)), fCells(std::move(aCells)),
      fRowCount(fFieldNames.isEmpty() ? 0 : int(fCells.size() / fFieldNames.size()))
{
}

bool TDbMemoryCursor::Next()
{
    // Next stops one past the last row, so calling it again at the end keeps returning false.
    if (fRow < fRowCount)
        ++fRow;
    return fRow < fRowCount;
}

QVariant TDbMemoryCursor::Value(int aIndex) const
{
    return fCells[size_t(fRow) * size_t(fFieldNames.size()) + size_t(aIndex)];
}
