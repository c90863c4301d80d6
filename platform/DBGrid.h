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
    // The header's text; the field name when empty.
    QString fHeader = {};
    // The text shown for a value; the value as text when not set.
    std::function<QString(const QVariant& aValue)> fDisplayText = {};
    Qt::Alignment fAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The data-bound grid: a table view over the rows of a grid source. Its columns are, in order: an
// optional indicator column that marks the current row and its state, an optional column of check
// boxes that belong to the grid and not to the source (with one more box in the header), and the
// field columns, by default one per field of the source. The view's current row is the source's;
// when the source refuses to leave its row, the grid stays on it. Esc first cancels the cell being
// edited, then the row's edits. The grid never adds or deletes rows itself; the owner handles such
// keys through KeyHandler. No exception leaves the grid's event handling: each goes to the
// application's exception handler.
class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    // The row of the header's check box.
    static constexpr int HeaderRow = -1;

    explicit TDBGrid(QWidget* aParent = nullptr);
    ~TDBGrid() override;

    // The source stays the caller's and must outlive the grid or be replaced first.
    void SetDataSource(TGridSource* aSource);
    TGridSource* DataSource() const { return fSource; }
    bool ShowIndicator() const { return fShowIndicator; }
    void SetShowIndicator(bool aValue);

    // The field columns; settings apply as soon as they are changed through SetColumn.
    const std::vector<TDBGridColumn>& Columns() const { return fColumns; }
    // nullptr when no column shows that field (names ignore case).
    const TDBGridColumn* ColumnByName(const QString& aFieldName) const;
    void SetColumn(const QString& aFieldName, const TDBGridColumn& aColumn);
    // Replaces the columns, for good: a new source keeps them. A column whose field the source lacks
    // shows empty cells.
    void SetColumns(const std::vector<TDBGridColumn>& aColumns);
    // The view column of a field; -1 when no column shows it.
    int ViewColumn(const QString& aFieldName) const;
    // The source's field shown in a view column; -1 for none.
    int FieldOfViewColumn(int aViewColumn) const;
    // Fits every column to its contents and header, then widens it by aMargin pixels.
    void SizeColumnsToContents(int aMargin = 0);
    // Paints every cell and the header again, after what CanEditCell answers has changed.
    void RefreshCells();

    // --- The check boxes: cell column 0, before the field columns. Rows count from 0; the header's
    // box is HeaderRow. Every box starts clear, and all are cleared when the source's rows change.
    bool ShowCheckBoxes() const { return fShowCheckBoxes; }
    void SetShowCheckBoxes(bool aValue);
    bool CheckBoxState(int aRow) const;
    // Sets a box without telling CheckBoxClick.
    void SetCheckBoxState(int aRow, bool aState);
    // What a click of the user does: the box toggles when CanEditCell allows it, and CheckBoxClick
    // hears of it.
    void ClickCheckBox(int aRow);

    // --- Rows: the current row (the source's), and whole rows selected by the owner only; the
    // user's clicks move the current row and select nothing.
    int CurrentRow() const { return fSource ? fSource->GridCurrentRow() : -1; }
    // Makes aRow current in the source and in the view; raises when the source refuses.
    void SetCurrentRow(int aRow);
    void SetRowSelect(bool aValue);
    bool RowSelected(int aRow) const;
    void SelectRow(int aRow, bool aSelected);

    using QTableView::edit;
    // Hands what is typed in the cell being edited to the source and closes the editor, as leaving
    // the cell does; for an owner about to post the row or close while the focus is still in the cell.
    void CommitEdit();

    // Asked before any editor opens and before a check box toggles, with the row and the cell column
    // (the grid's columns without the indicator: the check boxes first when shown, then the field
    // columns in order; by default the field's index).
    std::function<bool(int aRow, int aColumn)> CanEditCell;
    // Told after the user toggled a box, with its row (HeaderRow for the header's) and new state.
    std::function<void(int aRow, bool aState)> CheckBoxClick;
    // Keys the owner acts on (a new row, a delete); true when handled.
    std::function<bool(const QKeyEvent& aEvent)> KeyHandler;

protected:
    bool edit(const QModelIndex& aIndex, EditTrigger aTrigger, QEvent* aEvent) override;
    void currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious) override;
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    friend class TDBGridModel;
    friend class TDBGridHeader;
    friend class TDBGridDelegate;
    void ResetColumns();
    void MapColumns();
    void ApplyColumns();
    // The source's rows changed: every box clears; the columns follow the source's fields unless given.
    void RowsReset();
    // Puts the view's current row on the source's.
    void FollowSource();
    // The view column of cell column 0.
    int FirstCellColumn() const { return fShowIndicator ? 1 : 0; }
    bool IsCheckBoxColumn(int aViewColumn) const;
    // The index in Columns() of a view column; -1 for the indicator and the check boxes.
    int ColumnOfView(int aViewColumn) const;
    bool MayEdit(int aRow, int aViewColumn) const;

    TGridSource* fSource = nullptr;
    std::unique_ptr<TDBGridModel> fModel;
    std::vector<TDBGridColumn> fColumns;
    std::vector<int> fFieldOfColumn;   // the source's field of each column, -1 for none
    bool fColumnsGiven = false;
    bool fShowIndicator = true;
    bool fShowCheckBoxes = false;
    std::vector<bool> fChecked;   // one per row
    bool fHeaderChecked = false;
    bool fFollowing = false;
};
