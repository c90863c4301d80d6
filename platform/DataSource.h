#pragma once

#include "GridSource.h"

#include <QObject>
#include <memory>
#include <vector>

class TDataset;
class TDbCursor;

// Every row of aDataSet from its first, held in memory: a dataset made of them keeps no statement
// open on its database, as a list read once and shown for long must not.
std::unique_ptr<TDbCursor> ReadWhole(TDataset& aDataSet);

// Links a read-only dataset to the controls that show it: they ask it for the dataset and hear when
// another one takes its place. To the data-bound grid it is the source of that dataset's rows, read
// once when the dataset is linked and shown as read; the grid's current row is the dataset's
// current record. The dataset stays owned by whoever created it and must outlive the link.
class TDataSource : public QObject, public TGridSource
{
    Q_OBJECT
public:
    using QObject::QObject;

    TDataset* DataSet() const { return fDataSet; }
    // Reads every row of the dataset (none for no dataset or a closed one) and puts it on its first
    // record. Raises what the dataset raises; the link is then empty.
    void SetDataSet(TDataset* aDataSet);

    // --- TGridSource
    const QStringList& GridFieldNames() const override { return fFieldNames; }
    int GridRowCount() const override { return fRowCount; }
    QVariant GridValue(int aRow, int aField) const override;
    int GridCurrentRow() const override;
    TRowState GridRowState() const override { return rsBrowse; }
    void GridMoveTo(int aRow) override;
    // Raises "Cannot modify a read-only dataset".
    void GridSetValue(int aField, const QVariant& aValue) override;
    void GridCancel() override {}

signals:
    void DataSetChanged();

private:
    TDataset* fDataSet = nullptr;
    QStringList fFieldNames;
    std::vector<QVariant> fCells;   // row after row, one cell per field
    int fRowCount = 0;
};
