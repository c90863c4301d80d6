#pragma once

#include <QObject>

class TDataset;

// Links a dataset to the controls that show it: they ask it for the dataset and hear when another
// one takes its place. The dataset stays owned by whoever created it.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    TDataset* DataSet() const { return fDataSet; }
    void SetDataSet(TDataset* aDataSet);

signals:
    void DataSetChanged();

private:
    TDataset* fDataSet = nullptr;
};
