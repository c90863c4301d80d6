#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// What the data-bound grid shows: the fields and rows of a dataset held in memory, the current row,
// and whether that row is being edited. An editable dataset also takes values and moves its current
// row; a read-only one refuses.
class TGridSource
{
public:
    enum TRowState { rsBrowse, rsEdit, rsInsert };

    // Told when rows come or go (Rows) or when one row's values or state change (Row).
    class TListener
    {
    public:
        virtual void RowsChanged() = 0;
        virtual void RowChanged(int aRow) = 0;

    protected:
        ~TListener() = default;
    };

    virtual ~TGridSource() = default;

    virtual const QStringList& GridFieldNames() const = 0;
    virtual int GridRowCount() const = 0;
    // The value shown: for the current row, the value being edited.
    virtual QVariant GridValue(int aRow, int aField) const = 0;
    // -1 when there is no row.
    virtual int GridCurrentRow() const = 0;
    virtual TRowState GridRowState() const = 0;

    // Makes aRow current; raises when the row being left cannot be left.
    virtual void GridMoveTo(int aRow) = 0;
    // Puts the current row in edit state when needed and sets the field; raises when refused.
    virtual void GridSetValue(int aField, const QVariant& aValue) = 0;
    // Drops the current row's edits.
    virtual void GridCancel() = 0;

    void SetListener(TListener* aListener) { fListener = aListener; }

protected:
    void NotifyRows() const
    {
        if (fListener)
            fListener->RowsChanged();
    }
    void NotifyRow(int aRow) const
    {
        if (fListener && aRow >= 0)
            fListener->RowChanged(aRow);
    }

private:
    TListener* fListener = nullptr;
};
