#pragma once

#include "GridSource.h"

#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

class TDBGridModel;

// How a cell of a column is edited.
enum TColumnEditor : uint8_t {
    ceText,       // plain text
    ceCapitals,   // text whose typed or pasted letters become capitals
    ceCheckBox    // ticked for 1, clear for 0 or null; toggling stores 1 or 0
};

struct TDBGridColumn
{
    QString fFieldName;
    bool fVisible = true;
    bool fReadOnly = false;
    TColumnEditor fEditor = ceText;
};

// The data-bound grid: a table view over the rows of a grid source, one column per field after an
// optional indicator column that marks the current row and its state. The view's current row is the
// source's; when the source refuses to leave its row, the grid stays on it. Esc first cancels the
// cell being edited, then the row's edits. The grid never adds or deletes rows itself; the owner
// handles such keys through KeyHandler. No exception leaves the grid: each goes to the application's
// exception handler.
class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* aParent = nullptr);
    ~TDBGrid() override;

    // The source stays the caller's and must outlive the grid or be replaced first.
    void SetDataSource(TGridSource* aSource);
    TGridSource* DataSource() const { return fSource; }
    bool ShowIndicator() const { return fShowIndicator; }
    void SetShowIndicator(bool aValue);

    // One per field of the source, in field order; settings apply as soon as they are changed
    // through SetColumn.
    const std::vector<TDBGridColumn>& Columns() const { return fColumns; }
    // nullptr when the source has no such field (names ignore case).
    const TDBGridColumn* ColumnByName(const QString& aFieldName) const;
    void SetColumn(const QString& aFieldName, const TDBGridColumn& aColumn);
    // The view column of a field; -1 when there is no such field.
    int ViewColumn(const QString& aFieldName) const;
    int FieldOfViewColumn(int aViewColumn) const;
    void SizeColumnsToContents();

    using QTableView::edit;

    // Asked before any editor opens (and before a check box toggles) with the row and field index.
    std::function<bool(int aRow, int aField)> CanEditCell;
    // Keys the owner acts on (a new row, a delete); true when handled.
    std::function<bool(const QKeyEvent& aEvent)> KeyHandler;

protected:
    bool edit(const QModelIndex& aIndex, EditTrigger aTrigger, QEvent* aEvent) override;
    void currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious) override;
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    friend class TDBGridModel;
    void ResetColumns();
    void ApplyColumns();
    // Puts the view's current row on the source's.
    void FollowSource();
    bool MayEdit(int aRow, int aField) const;

    TGridSource* fSource = nullptr;
    std::unique_ptr<TDBGridModel> fModel;
    std::vector<TDBGridColumn> fColumns;
    bool fShowIndicator = true;
    bool fFollowing = false;
};
