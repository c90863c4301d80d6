#include "DBGrid.h"

#include "DbValues.h"
#include "TApplication.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QValidator>

namespace {

// Typed or pasted letters become capitals as they arrive.
class TCapitalsValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& aInput, int&) const override
    {
        aInput = aInput.toUpper();
        return Acceptable;
    }
};

class TDBGridDelegate : public QStyledItemDelegate
{
public:
    explicit TDBGridDelegate(TDBGrid& aGrid) : QStyledItemDelegate(&aGrid), fGrid(aGrid) {}

    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem& aOption,
                          const QModelIndex& aIndex) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(aParent, aOption, aIndex);
        const int field = fGrid.FieldOfViewColumn(aIndex.column());
        if (auto* line = qobject_cast<QLineEdit*>(editor);
            line && field >= 0 && fGrid.Columns()[size_t(field)].fEditor == ceCapitals)
            line->setValidator(new TCapitalsValidator(line));
        return editor;
    }

private:
    TDBGrid& fGrid;
};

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
        return aParent.isValid() || !fGrid.fSource ? 0 : fGrid.fSource->GridRowCount();
    }

    int columnCount(const QModelIndex& aParent = {}) const override
    {
        return aParent.isValid() ? 0 : int(fGrid.fColumns.size()) + (fGrid.fShowIndicator ? 1 : 0);
    }

    QVariant data(const QModelIndex& aIndex, int aRole) const override
    {
        const TGridSource& source = *fGrid.fSource;
        const int field = fGrid.FieldOfViewColumn(aIndex.column());
        if (field < 0) {
            if (aRole == Qt::DisplayRole && aIndex.row() == source.GridCurrentRow())
                return Indicator(source.GridRowState());
            return aRole == Qt::TextAlignmentRole ? QVariant(Qt::AlignCenter) : QVariant();
        }
        const QVariant value = source.GridValue(aIndex.row(), field);
        if (fGrid.fColumns[size_t(field)].fEditor == ceCheckBox) {
            if (aRole == Qt::CheckStateRole)
                return DbValues::ToBoolean(value) ? Qt::Checked : Qt::Unchecked;
            return QVariant();
        }
        if (aRole == Qt::DisplayRole || aRole == Qt::EditRole)
            return DbValues::ToString(value);
        return QVariant();
    }

    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override
    {
        if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
            return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
        const int field = fGrid.FieldOfViewColumn(aSection);
        return field < 0 ? QString() : fGrid.fColumns[size_t(field)].fFieldName;
    }

    Qt::ItemFlags flags(const QModelIndex& aIndex) const override
    {
        const int field = fGrid.FieldOfViewColumn(aIndex.column());
        if (field < 0)
            return Qt::ItemIsEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const TDBGridColumn& column = fGrid.fColumns[size_t(field)];
        if (!column.fReadOnly)
            flags |= column.fEditor == ceCheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole) override
    {
        const int field = fGrid.FieldOfViewColumn(aIndex.column());
        if (field < 0 || !fGrid.fSource)
            return false;
        try {
            TGridSource& source = *fGrid.fSource;
            if (source.GridCurrentRow() != aIndex.row())
                source.GridMoveTo(aIndex.row());
            if (!fGrid.MayEdit(aIndex.row(), field))
                return false;
            const bool checkBox = aRole == Qt::CheckStateRole;
            source.GridSetValue(field, checkBox ? QVariant(aValue.toInt() == Qt::Checked ? 1 : 0) : aValue);
            return true;
        } catch (const std::exception& e) {
            TApplication::HandleException(e);
        }
        return false;
    }

    void RowsChanged() override
    {
        if (fGrid.fSource && fGrid.fSource->GridFieldNames().size() != qsizetype(fGrid.fColumns.size()))
            fGrid.ResetColumns();
        else
            Reset();
        fGrid.FollowSource();
    }

    void RowChanged(int aRow) override
    {
        if (aRow < rowCount())
            emit dataChanged(index(aRow, 0), index(aRow, columnCount() - 1));
        fGrid.FollowSource();
    }

private:
    TDBGrid& fGrid;
};

TDBGrid::TDBGrid(QWidget* aParent) : QTableView(aParent), fModel(std::make_unique<TDBGridModel>(*this))
{
    setModel(fModel.get());
    setItemDelegate(new TDBGridDelegate(*this));
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

TDBGrid::~TDBGrid()
{
    if (fSource)
        fSource->SetListener(nullptr);
    setModel(nullptr);
}

void TDBGrid::SetDataSource(TGridSource* aSource)
{
    if (fSource)
        fSource->SetListener(nullptr);
    fSource = aSource;
    if (fSource)
        fSource->SetListener(fModel.get());
    ResetColumns();
    FollowSource();
}

void TDBGrid::SetShowIndicator(bool aValue)
{
    fShowIndicator = aValue;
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
    TDBGridColumn& column = fColumns[size_t(FieldOfViewColumn(view))];
    const QString name = column.fFieldName;
    column = aColumn;
    column.fFieldName = name;
    setColumnHidden(view, !column.fVisible);
    viewport()->update();
}

int TDBGrid::ViewColumn(const QString& aFieldName) const
{
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (fColumns[i].fFieldName.compare(aFieldName, Qt::CaseInsensitive) == 0)
            return int(i) + (fShowIndicator ? 1 : 0);
    return -1;
}

int TDBGrid::FieldOfViewColumn(int aViewColumn) const
{
    const int field = aViewColumn - (fShowIndicator ? 1 : 0);
    return field >= 0 && field < int(fColumns.size()) ? field : -1;
}

void TDBGrid::SizeColumnsToContents()
{
    resizeColumnsToContents();
}

void TDBGrid::ResetColumns()
{
    fColumns.clear();
    if (fSource)
        for (const QString& name : fSource->GridFieldNames())
            fColumns.push_back(TDBGridColumn{name});
    fModel->Reset();
    ApplyColumns();
}

void TDBGrid::ApplyColumns()
{
    for (size_t i = 0; i < fColumns.size(); ++i)
        setColumnHidden(int(i) + (fShowIndicator ? 1 : 0), !fColumns[i].fVisible);
}

void TDBGrid::FollowSource()
{
    if (!fSource || fFollowing)
        return;
    const int row = fSource->GridCurrentRow();
    if (row < 0 || row == currentIndex().row())
        return;
    int column = currentIndex().column();
    if (column < 0 || FieldOfViewColumn(column) < 0) {
        column = 0;
        while (column < fModel->columnCount() && (isColumnHidden(column) || FieldOfViewColumn(column) < 0))
            ++column;
    }
    fFollowing = true;
    setCurrentIndex(fModel->index(row, std::min(column, fModel->columnCount() - 1)));
    fFollowing = false;
}

bool TDBGrid::MayEdit(int aRow, int aField) const
{
    if (fColumns[size_t(aField)].fReadOnly)
        return false;
    return !CanEditCell || CanEditCell(aRow, aField);
}

bool TDBGrid::edit(const QModelIndex& aIndex, EditTrigger aTrigger, QEvent* aEvent)
{
    const int field = FieldOfViewColumn(aIndex.column());
    if (field < 0 || !fSource)
        return false;
    try {
        if (!MayEdit(aIndex.row(), field))
            return false;
        return QTableView::edit(aIndex, aTrigger, aEvent);
    } catch (const std::exception& e) {
        TApplication::HandleException(e);
    }
    return false;
}

void TDBGrid::currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious)
{
    QTableView::currentChanged(aCurrent, aPrevious);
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
        if (KeyHandler && KeyHandler(*aEvent)) {
            aEvent->accept();
            return;
        }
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
