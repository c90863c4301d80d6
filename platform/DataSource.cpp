/*
 * Copies a dataset's rows into memory, row after row with one cell per field, for a memory cursor
 * (ReadWhole) and for the grid source TDataSource. SetDataSet clears the link, reads every record,
 * puts the dataset back on record 1 and only then stores what it read. A read that raises
 * therefore leaves the link empty, and the scope guard notifies the controls in either case. Grid
 * rows count from 0, while the dataset's RecNo counts from 1.
 */
#include "DataSource.h"

#include "Dataset.h"
#include "DbEngine.h"
#include "Exception.h"

#include <QScopeGuard>

std::unique_ptr<TDbCursor> ReadWhole(TDataset& aDataSet)
{
    const QStringList names = aDataSet.FieldNames();
    std::vector<QVariant> cells;
    // Reading leaves the dataset past its last record; the cursor built from the cells starts
    // before its first row.
    for (aDataSet.First(); !aDataSet.Eof(); aDataSet.Next())
        for (int i = 0; i < names.size(); ++i)
            cells.push_back(aDataSet.Fields(i).Value());
    return std::make_unique<TDbMemoryCursor>(names, std::move(cells));
}

void TDataSource::SetDataSet(TDataset* aDataSet)
{
    fDataSet = nullptr;
    fFieldNames.clear();
    fCells.clear();
    fRowCount = 0;
    // The controls hear of the change also when the rows could not be read: they then show none.
    const auto notify = qScopeGuard([this] {
        NotifyRows();
        emit DataSetChanged();
    });
    if (!aDataSet || !aDataSet->Active())
        return;
    const QStringList names = aDataSet->FieldNames();
    std::vector<QVariant> cells;
    int rows = 0;
    // A dataset with 3 records and 2 fields gives rows 3 and 6 cells.
    for (aDataSet->First(); !aDataSet->Eof(); aDataSet->Next(), ++rows)
        for (int i = 0; i < names.size(); ++i)
            cells.push_back(aDataSet->Fields(i).Value());
    // Grid row 0 is record 1; an empty result stays at Eof with RecNo 0.
    if (rows > 0)
        aDataSet->SetRecNo(1);
    fDataSet = aDataSet;
    fFieldNames = names;
    fCells = std::move(cells);
    fRowCount = rows;
}

QVariant TDataSource::GridValue(int aRow, int aField) const
{
    if (aRow < 0 || aRow >= fRowCount || aField < 0 || aField >= fFieldNames.size())
        return {};
    // With 3 fields, row 2 field 1 is cell 2*3+1 = 7.
    return fCells[size_t(aRow) * size_t(fFieldNames.size()) + size_t(aField)];
}

int TDataSource::GridCurrentRow() const
{
    return fDataSet && fDataSet->Active() && fRowCount > 0 ? fDataSet->RecNo() - 1 : -1;
}

void TDataSource::GridMoveTo(int aRow)
{
    if (!fDataSet || aRow == GridCurrentRow())
        return;
    // SetRecNo raises for a row outside the dataset's count, and then NotifyRow is not called.
    fDataSet->SetRecNo(aRow + 1);
    NotifyRow(aRow);
}

void TDataSource::GridSetValue(int, const QVariant&)
{
    throw Exception(QStringLiteral("Cannot modify a read-only dataset"));
}
