/*
 * Drives the registry setup window in tests as a user would. The constructor puts switches on the
 * command line that point at a sqlite registry.db, then builds and shows TfrmMain. Each helper
 * acts on whichever grid the form currently shows. SelectRow and Type go through the grid's model
 * and editors, so the form's own row-change and commit handling runs. LastError reads the messages
 * the recording presenter collected, and Stored reads the database directly through the form's
 * connection, bypassing the datasets.
 */
#include "RegistryAdminSupport.h"

#include "Dataset.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

// Members are built in declaration order, so the recording presenter, the switches and the
// application exist before the form is created. The form is destroyed first.
TSetupWindowScope::TSetupWindowScope()
    : fCommandLine({QStringLiteral("/DS=sqlite"), QStringLiteral("/DB=registry.db")}),
      fForm(std::make_unique<TfrmMain>())
{
    fForm->show();
}

TSetupWindowScope::~TSetupWindowScope() = default;

TDBGrid& TSetupWindowScope::Grid()
{
    // CurrentGrid yields null when no view is shown. This throws instead, so no helper
    // dereferences a missing grid.
    TDBGrid* grid = fForm->CurrentGrid();
    if (!grid)
        throw Exception(QStringLiteral("no view is shown"));
    return *grid;
}

QString TSetupWindowScope::LastError() const
{
    // Messages are walked newest first, and messages of other kinds are skipped. If nothing but
    // questions or notices were shown, the result is empty.
    for (auto it = fShown.Messages().rbegin(); it != fShown.Messages().rend(); ++it)
        if (it->first == TMessagePresenter::Kind::Error)
            return it->second;
    return {};
}

void TSetupWindowScope::SelectRow(const QString& aField, const QString& aValue)
{
    TDBGrid& grid = Grid();
    TGridSource& source = *grid.DataSource();
    const int field = int(source.GridFieldNames().indexOf(aField));
    for (int row = 0; row < source.GridRowCount(); ++row)
        if (source.GridValue(row, field).toString() == aValue) {
            // The grid's column can differ from the source's field index, so ViewColumn maps the
            // field name to the column the view shows.
            grid.setCurrentIndex(grid.model()->index(row, grid.ViewColumn(aField)));
            return;
        }
    // The failure is non-fatal: the test goes on with the current row unchanged.
    ADD_FAILURE() << "no row with " << aField.toStdString() << " " << aValue.toStdString();
}

bool TSetupWindowScope::Type(const QString& aField, const QString& aText, bool aEnter)
{
    TDBGrid& grid = Grid();
    const QModelIndex index = grid.model()->index(grid.currentIndex().row(), grid.ViewColumn(aField));
    grid.setCurrentIndex(index);
    grid.edit(index);
    // The editor may be the cell's index widget or a line edit placed on the viewport. A read-only
    // cell opens neither, which gives false.
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(index));
    if (!editor)
        editor = grid.viewport()->findChild<QLineEdit*>();
    if (!editor)
        return false;
    // Selecting all first makes the typed text replace the cell's old value rather than add to it.
    editor->selectAll();
    QTest::keyClicks(editor, aText);
    if (aEnter)
        QTest::keyClick(editor, Qt::Key_Return);
    // Processing events lets the commit triggered by Enter finish before the caller checks its
    // result.
    QApplication::processEvents();
    return true;
}

QString TSetupWindowScope::Stored(const QString& aTable, const QString& aId, const QString& aColumn)
{
    TDataset ds(fForm->coMain);
    // The column and table names are pasted into the SQL, and only the Id is bound. A caller can
    // therefore pass an expression such as coalesce(...) as the column.
    ds.SetSQL(QStringLiteral("select %1 from %2 where Id=:id").arg(aColumn, aTable));
    ds.Open({{QStringLiteral("id"), aId}});
    // "(gone)" marks that no row has that Id, as after a delete.
    return ds.Eof() ? QStringLiteral("(gone)") : ds.Fields(0).AsString();
}
