/*
 * Shows the rows of a TGridSource in a table view. TDBGridModel holds no data of its own: it
 * answers the view from the grid's column settings and the source's values, and as the source's
 * listener it turns row notifications into model resets or repaints. View columns are numbered
 * indicator, check box, then field columns; ColumnOfView and FirstCellColumn convert between these
 * numbers, and fFieldOfColumn maps each field column to a source field. The current row moves both
 * ways: currentChanged moves the source, FollowSource moves the view, and fFollowing stops each
 * from answering the other. The header and the delegate reach the grid's private members, and
 * exceptions from the source or callbacks go to TApplication::HandleException.
 */
#include "DBGrid.h"

#include "DbValues.h"
#include "TApplication.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QValidator>

namespace {

// Typed or pasted letters become capitals as they arrive.
class TCapitalsValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the input in place and never rejects, so every keystroke or paste is kept, only in
    // capitals.
    State validate(QString& aInput, int&) const override
    {
        aInput = aInput.toUpper();
        return Acceptable;
    }
};

// Any state other than edit or insert, browse included, falls through to the triangle.
QString Indicator(TGridSource::TRowState aState)
{
    switch (aState) {
    case TGridSource::rsEdit: return QStringLiteral("I");
    case TGridSource::rsInsert: return QStringLiteral("*");
    case TGridSource::rsBrowse: break;
    }
    return QStringLiteral("\u25B6");
}

}

class TDBGridDelegate : public QStyledItemDelegate
{
public:
    explicit TDBGridDelegate(TDBGrid& aGrid) : QStyledItemDelegate(&aGrid), fGrid(aGrid) {}

    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem& aOption,
                          const QModelIndex& aIndex) const override
    {
        // Field columns give text as their edit value, so the default factory makes a line edit;
        // the validator is parented to it and dies with it.
        QWidget* editor = QStyledItemDelegate::createEditor(aParent, aOption, aIndex);
        const int column = fGrid.ColumnOfView(aIndex.column());
        if (auto* line = qobject_cast<QLineEdit*>(editor);
            line && column >= 0 && fGrid.Columns()[size_t(column)].fEditor == ceCapitals)
            line->setValidator(new TCapitalsValidator(line));
        return editor;
    }

private:
    TDBGrid& fGrid;
};

// The header, with the box of the check-box column.
class TDBGridHeader : public QHeaderView
{
public:
    explicit TDBGridHeader(TDBGrid& aGrid) : QHeaderView(Qt::Horizontal, &aGrid), fGrid(aGrid)
    {
        setSectionsClickable(true);
    }

protected:
    void paintSection(QPainter* aPainter, const QRect& aRect, int aLogicalIndex) const override
    {
        aPainter->save();
        // Saving and restoring keeps the base painting's painter changes away from the check box
        // drawn next.
        QHeaderView::paintSection(aPainter, aRect, aLogicalIndex);
        aPainter->restore();
        if (!fGrid.IsCheckBoxColumn(aLogicalIndex))
            return;
        QStyleOptionButton box;
        box.initFrom(this);
        const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
        // Shifts the style's indicator rectangle so its centre lands on the section's centre.
        box.rect = QRect(aRect.center() - indicator.center() + indicator.topLeft(), indicator.size());
        box.state = (fGrid.fHeaderChecked ? QStyle::State_On : QStyle::State_Off)
                    | (fGrid.MayEdit(TDBGrid::HeaderRow, aLogicalIndex) ? QStyle::State_Enabled : QStyle::State_None);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, aPainter, this);
    }

    void mousePressEvent(QMouseEvent* aEvent) override
    {
        // A press anywhere on the check-box section toggles the header's box and is accepted, so
        // the base class never treats it as a section click.
        if (aEvent->button() == Qt::LeftButton && fGrid.IsCheckBoxColumn(logicalIndexAt(aEvent->pos()))) {
            fGrid.ClickCheckBox(TDBGrid::HeaderRow);
            aEvent->accept();
            return;
        }
        QHeaderView::mousePressEvent(aEvent);
    }

private:
    TDBGrid& fGrid;
};

class TDBGridModel : public QAbstractTableModel, public TGridSource::TListener
{
public:
    explicit TDBGridModel(TDBGrid& aGrid) : fGrid(aGrid) {}

    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& aParent = {}) const override
    {
        // Without a source there are no rows, so the other methods may dereference fSource for any
        // cell the view asks about.
        return aParent.isValid() || !fGrid.fSource ? 0 : fGrid.fSource->GridRowCount();
    }

    int columnCount(const QModelIndex& aParent = {}) const override
    {
        return aParent.isValid()
                   ? 0
                   : fGrid.FirstCellColumn() + (fGrid.fShowCheckBoxes ? 1 : 0) + int(fGrid.fColumns.size());
    }

    QVariant data(const QModelIndex& aIndex, int aRole) const override
    {
        const TGridSource& source = *fGrid.fSource;
        // The grid's own boxes are read from fChecked, never from the source, and show no text.
        if (fGrid.IsCheckBoxColumn(aIndex.column())) {
            if (aRole == Qt::CheckStateRole)
                return fGrid.CheckBoxState(aIndex.row()) ? Qt::Checked : Qt::Unchecked;
            return QVariant();
        }
        const int column = fGrid.ColumnOfView(aIndex.column());
        if (column < 0) {
            // Only the source's current row shows a mark, but every row of the indicator column is
            // centred.
            if (aRole == Qt::DisplayRole && aIndex.row() == source.GridCurrentRow())
                return Indicator(source.GridRowState());
            return aRole == Qt::TextAlignmentRole ? QVariant(Qt::AlignCenter) : QVariant();
        }
        const TDBGridColumn& settings = fGrid.fColumns[size_t(column)];
        const int field = fGrid.fFieldOfColumn[size_t(column)];
        // A column whose field the source lacks gets a null value.
        const QVariant value = field < 0 ? QVariant() : source.GridValue(aIndex.row(), field);
        // A check-box field shows only its tick, with no text.
        if (settings.fEditor == ceCheckBox) {
            if (aRole == Qt::CheckStateRole)
                return DbValues::ToBoolean(value) ? Qt::Checked : Qt::Unchecked;
            return QVariant();
        }
        switch (aRole) {
        case Qt::DisplayRole: return settings.fDisplayText ? settings.fDisplayText(value) : DbValues::ToString(value);
        case Qt::EditRole: return DbValues::ToString(value);
        case Qt::TextAlignmentRole: return QVariant(settings.fAlignment);
        default: return QVariant();
        }
    }

    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override
    {
        if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
            return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
        const int column = fGrid.ColumnOfView(aSection);
        if (column < 0)
            return QString();
        const TDBGridColumn& settings = fGrid.fColumns[size_t(column)];
        // Indicator and check-box columns map to -1 above and have empty header text.
        return settings.fHeader.isEmpty() ? settings.fFieldName : settings.fHeader;
    }

    Qt::ItemFlags flags(const QModelIndex& aIndex) const override
    {
        // A box that may not be toggled loses ItemIsEnabled but stays selectable.
        if (fGrid.IsCheckBoxColumn(aIndex.column()))
            return fGrid.MayEdit(aIndex.row(), aIndex.column())
                       ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                       : Qt::ItemIsSelectable;
        const int column = fGrid.ColumnOfView(aIndex.column());
        if (column < 0)
            return Qt::ItemIsEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const TDBGridColumn& settings = fGrid.fColumns[size_t(column)];
        // A column needs both a writable setting and a matching source field to become editable or
        // checkable.
        if (!settings.fReadOnly && fGrid.fFieldOfColumn[size_t(column)] >= 0)
            flags |= settings.fEditor == ceCheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole) override
    {
        if (!fGrid.fSource)
            return false;
        if (fGrid.IsCheckBoxColumn(aIndex.column())) {
            // Setting a box to the state it already has does nothing; otherwise ClickCheckBox
            // toggles it, so CanEditCell and CheckBoxClick apply as for a click.
            if (aRole != Qt::CheckStateRole || (aValue.toInt() == Qt::Checked) == fGrid.CheckBoxState(aIndex.row()))
                return false;
            fGrid.ClickCheckBox(aIndex.row());
            return true;
        }
        const int column = fGrid.ColumnOfView(aIndex.column());
        const int field = column < 0 ? -1 : fGrid.fFieldOfColumn[size_t(column)];
        if (field < 0)
            return false;
        try {
            TGridSource& source = *fGrid.fSource;
            // GridSetValue takes no row, so the source is moved onto the edited row first; MayEdit
            // is asked only after the move.
            if (source.GridCurrentRow() != aIndex.row())
                source.GridMoveTo(aIndex.row());
            if (!fGrid.MayEdit(aIndex.row(), aIndex.column()))
                return false;
            const bool checkBox = aRole == Qt::CheckStateRole;
            // A check-box field stores 1 for ticked and 0 otherwise.
            source.GridSetValue(field, checkBox ? QVariant(aValue.toInt() == Qt::Checked ? 1 : 0) : aValue);
            return true;
        } catch (const std::exception& e) {
            TApplication::HandleException(e);
        }
        return false;
    }

    void RowsChanged() override
    {
        // The row count may have changed, so boxes, column mapping and model are rebuilt before
        // the view follows the source.
        fGrid.RowsReset();
        fGrid.FollowSource();
    }

    void RowChanged(int aRow) override
    {
        // A row past the model's count is ignored for painting, but the view still follows the
        // source's current row.
        if (aRow < rowCount())
            emit dataChanged(index(aRow, 0), index(aRow, columnCount() - 1));
        fGrid.FollowSource();
    }

    void CellsChanged()
    {
        // An empty table is skipped, because index(-1, ...) would be invalid.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

private:
    TDBGrid& fGrid;
};

TDBGrid::TDBGrid(QWidget* aParent) : QTableView(aParent), fModel(std::make_unique<TDBGridModel>(*this))
{
    // The grid's header replaces the default one so the header's box is drawn and clicked; typing
    // any key starts an edit through AnyKeyPressed.
    setHorizontalHeader(new TDBGridHeader(*this));
    setModel(fModel.get());
    setItemDelegate(new TDBGridDelegate(*this));
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

TDBGrid::~TDBGrid()
{
    // The source is detached so it no longer calls the model, and the view lets go of the model
    // before fModel is destroyed with the grid's members, ahead of the QTableView base.
    if (fSource)
        fSource->SetListener(nullptr);
    setModel(nullptr);
}

void TDBGrid::SetDataSource(TGridSource* aSource)
{
    // The old source is detached first, so only the current source ever calls the model.
    if (fSource)
        fSource->SetListener(nullptr);
    fSource = aSource;
    if (fSource)
        fSource->SetListener(fModel.get());
    RowsReset();
    FollowSource();
}

void TDBGrid::SetShowIndicator(bool aValue)
{
    // Showing or hiding the indicator shifts every view column, so the model is reset and hidden
    // flags are applied again at the new positions.
    fShowIndicator = aValue;
    fModel->Reset();
    ApplyColumns();
    FollowSource();
}

void TDBGrid::SetShowCheckBoxes(bool aValue)
{
    // As with the indicator, the check-box column shifts the field columns by one.
    fShowCheckBoxes = aValue;
    fModel->Reset();
    ApplyColumns();
    FollowSource();
}

const TDBGridColumn* TDBGrid::ColumnByName(const QString& aFieldName) const
{
    for (const TDBGridColumn& column : fColumns)
        if (column.fFieldName.compare(aFieldName, Qt::CaseInsensitive) == 0)
            return &column;
    return nullptr;
}

void TDBGrid::SetColumn(const QString& aFieldName, const TDBGridColumn& aColumn)
{
    const int view = ViewColumn(aFieldName);
    if (view < 0)
        return;
    TDBGridColumn& column = fColumns[size_t(ColumnOfView(view))];
    // The field name is kept so fFieldOfColumn, built from names, stays valid; a name with no
    // column is ignored.
    const QString name = column.fFieldName;
    column = aColumn;
    column.fFieldName = name;
    setColumnHidden(view, !column.fVisible);
    viewport()->update();
}

void TDBGrid::SetColumns(const std::vector<TDBGridColumn>& aColumns)
{
    // Marks the columns as given, so later RowsReset calls remap them instead of rebuilding them
    // from the source's fields.
    fColumnsGiven = true;
    fColumns = aColumns;
    MapColumns();
    fModel->Reset();
    ApplyColumns();
    FollowSource();
}

int TDBGrid::ViewColumn(const QString& aFieldName) const
{
    // With duplicate names, the first column wins.
    const int first = FirstCellColumn() + (fShowCheckBoxes ? 1 : 0);
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (fColumns[i].fFieldName.compare(aFieldName, Qt::CaseInsensitive) == 0)
            return first + int(i);
    return -1;
}

int TDBGrid::FieldOfViewColumn(int aViewColumn) const
{
    const int column = ColumnOfView(aViewColumn);
    return column < 0 ? -1 : fFieldOfColumn[size_t(column)];
}

bool TDBGrid::IsCheckBoxColumn(int aViewColumn) const
{
    return fShowCheckBoxes && aViewColumn == FirstCellColumn();
}

int TDBGrid::ColumnOfView(int aViewColumn) const
{
    // Example: with indicator and boxes shown, view column 2 gives 2 - 1 - 1 = 0, the first field
    // column, while view columns 0 and 1 give -1.
    const int column = aViewColumn - FirstCellColumn() - (fShowCheckBoxes ? 1 : 0);
    return column >= 0 && column < int(fColumns.size()) ? column : -1;
}

void TDBGrid::SizeColumnsToContents(int aMargin)
{
    resizeColumnsToContents();
    // Only visible columns are widened.
    for (int view = 0; view < fModel->columnCount(); ++view)
        if (!isColumnHidden(view))
            setColumnWidth(view, columnWidth(view) + aMargin);
}

void TDBGrid::RefreshCells()
{
    // Repaints cells and the header's box so new CanEditCell answers reach flags and enabled
    // states.
    fModel->CellsChanged();
    horizontalHeader()->viewport()->update();
    viewport()->update();
}

bool TDBGrid::CheckBoxState(int aRow) const
{
    if (aRow == HeaderRow)
        return fHeaderChecked;
    // A row outside fChecked reads as clear.
    return aRow >= 0 && size_t(aRow) < fChecked.size() && fChecked[size_t(aRow)];
}

void TDBGrid::SetCheckBoxState(int aRow, bool aState)
{
    if (aRow == HeaderRow) {
        fHeaderChecked = aState;
        horizontalHeader()->viewport()->update();
        return;
    }
    if (aRow < 0 || size_t(aRow) >= fChecked.size())
        return;
    fChecked[size_t(aRow)] = aState;
    const QModelIndex box = fModel->index(aRow, FirstCellColumn());
    // Only the box's check state is reported changed, so the rest of the row is not repainted.
    emit fModel->dataChanged(box, box, {Qt::CheckStateRole});
}

void TDBGrid::ClickCheckBox(int aRow)
{
    // HeaderRow is -1, so the header passes this test while lower rows and rows past the count are
    // ignored.
    if (!fShowCheckBoxes || aRow < HeaderRow || aRow >= fModel->rowCount())
        return;
    try {
        // Asks about the check-box view column, which MayEdit reports to CanEditCell as cell
        // column 0.
        if (!MayEdit(aRow, FirstCellColumn()))
            return;
        const bool state = !CheckBoxState(aRow);
        // The state is stored before CheckBoxClick runs, so the callback reads the new state.
        SetCheckBoxState(aRow, state);
        if (CheckBoxClick)
            CheckBoxClick(aRow, state);
    } catch (const std::exception& e) {
        TApplication::HandleException(e);
    }
}

void TDBGrid::SetCurrentRow(int aRow)
{
    if (!fSource)
        return;
    // A refusal raises out of GridMoveTo to the caller, and the view is not moved.
    fSource->GridMoveTo(aRow);
    FollowSource();
}

void TDBGrid::SetRowSelect(bool aValue)
{
    setSelectionBehavior(aValue ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    // In row mode the user's clicks select nothing, while SelectRow still selects rows through the
    // selection model.
    setSelectionMode(aValue ? QAbstractItemView::NoSelection : QAbstractItemView::SingleSelection);
}

bool TDBGrid::RowSelected(int aRow) const
{
    return selectionModel()->isRowSelected(aRow, {});
}

void TDBGrid::SelectRow(int aRow, bool aSelected)
{
    if (aRow < 0 || aRow >= fModel->rowCount())
        return;
    // The Rows flag extends the selection from column 0 to the whole row.
    selectionModel()->select(fModel->index(aRow, 0),
                             (aSelected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
                                 | QItemSelectionModel::Rows);
}

void TDBGrid::RowsReset()
{
    // Every box is cleared and fChecked is resized to the new row count.
    fChecked.assign(size_t(fSource ? fSource->GridRowCount() : 0), false);
    fHeaderChecked = false;
    // Columns not given are rebuilt from the fields only when there is no source or the field
    // count differs; otherwise the existing columns are remapped by name.
    if (!fColumnsGiven && (!fSource || fSource->GridFieldNames().size() != qsizetype(fColumns.size()))) {
        ResetColumns();
        return;
    }
    MapColumns();
    fModel->Reset();
    ApplyColumns();
}

void TDBGrid::ResetColumns()
{
    fColumns.clear();
    if (fSource)
        for (const QString& name : fSource->GridFieldNames())
            fColumns.push_back(TDBGridColumn{name});
    MapColumns();
    fModel->Reset();
    ApplyColumns();
}

void TDBGrid::MapColumns()
{
    fFieldOfColumn.clear();
    const QStringList names = fSource ? fSource->GridFieldNames() : QStringList();
    for (const TDBGridColumn& column : fColumns) {
        int field = -1;
        // Names match ignoring case; the first matching field wins, and -1 marks a missing one,
        // keeping fFieldOfColumn parallel to fColumns.
        for (int i = 0; i < names.size() && field < 0; ++i)
            if (names[i].compare(column.fFieldName, Qt::CaseInsensitive) == 0)
                field = i;
        fFieldOfColumn.push_back(field);
    }
}

void TDBGrid::ApplyColumns()
{
    // Hidden flags are applied again after each model reset and layout change, at the current
    // positions of the field columns.
    const int first = FirstCellColumn() + (fShowCheckBoxes ? 1 : 0);
    for (size_t i = 0; i < fColumns.size(); ++i)
        setColumnHidden(first + int(i), !fColumns[i].fVisible);
}

void TDBGrid::FollowSource()
{
    if (!fSource || fFollowing)
        return;
    const int row = fSource->GridCurrentRow();
    // No current source row, or a view already on it, leaves the view alone.
    if (row < 0 || row == currentIndex().row())
        return;
    int column = currentIndex().column();
    // From the indicator column, or with no current cell (column -1), the view moves to the first
    // visible cell column.
    if (column < FirstCellColumn()) {
        column = FirstCellColumn();
        while (column < fModel->columnCount() && isColumnHidden(column))
            ++column;
    }
    // fFollowing keeps currentChanged from calling GridMoveTo back during this move.
    fFollowing = true;
    setCurrentIndex(fModel->index(row, std::min(column, fModel->columnCount() - 1)));
    fFollowing = false;
}

bool TDBGrid::MayEdit(int aRow, int aViewColumn) const
{
    const int column = ColumnOfView(aViewColumn);
    // A read-only column is refused before CanEditCell is asked.
    if (column >= 0 && fColumns[size_t(column)].fReadOnly)
        return false;
    // CanEditCell gets the cell column: with indicator and boxes shown, view column 3 becomes cell
    // column 2, the second field column.
    return !CanEditCell || CanEditCell(aRow, aViewColumn - FirstCellColumn());
}

bool TDBGrid::edit(const QModelIndex& aIndex, EditTrigger aTrigger, QEvent* aEvent)
{
    // Indicator and check-box columns have no field, so they never open an editor here; boxes
    // toggle through setData instead.
    if (FieldOfViewColumn(aIndex.column()) < 0 || !fSource)
        return false;
    try {
        if (!MayEdit(aIndex.row(), aIndex.column()))
            return false;
        return QTableView::edit(aIndex, aTrigger, aEvent);
    } catch (const std::exception& e) {
        TApplication::HandleException(e);
    }
    return false;
}

void TDBGrid::CommitEdit()
{
    // commitData passes the editor's text through the delegate to setData and so to GridSetValue,
    // before the editor closes.
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDBGrid::currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious)
{
    QTableView::currentChanged(aCurrent, aPrevious);
    // Moves within the same row, and moves made by FollowSource, leave the source alone.
    if (fFollowing || !fSource || !aCurrent.isValid() || aCurrent.row() == fSource->GridCurrentRow())
        return;
    try {
        fSource->GridMoveTo(aCurrent.row());
    } catch (const std::exception& e) {
        // The row could not be left: the view goes back to it.
        FollowSource();
        TApplication::HandleException(e);
    }
}

void TDBGrid::keyPressEvent(QKeyEvent* aEvent)
{
    try {
        // KeyHandler sees each key first, so the owner can take keys before the grid handles them.
        if (KeyHandler && KeyHandler(*aEvent)) {
            aEvent->accept();
            return;
        }
        // While a cell is being edited, Esc goes to the editor to cancel the cell; only outside
        // editing does it cancel the row's edits.
        if (aEvent->key() == Qt::Key_Escape && state() != EditingState && fSource
            && fSource->GridRowState() != TGridSource::rsBrowse) {
            fSource->GridCancel();
            aEvent->accept();
            return;
        }
        QTableView::keyPressEvent(aEvent);
    } catch (const std::exception& e) {
        TApplication::HandleException(e);
    }
}
