#include "DataSource.h"

void TDataSource::SetDataSet(TDataset* aDataSet)
{
    if (fDataSet == aDataSet)
        return;
    fDataSet = aDataSet;
    emit DataSetChanged();
}
