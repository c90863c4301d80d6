/*
 * Runs the administration window for a registry database's branches and series. A fixed menu on
 * the left swaps one view at a time into the main panel: a grid bound to an editable dataset, plus
 * a button bar for series. Before any view change or window close, LeaveView finishes the pending
 * edit, and the view stays if that fails. Checks run as dataset hooks before post and delete and
 * inside button handlers; FailCheck shows each refusal and throws EAbort, and the button and key
 * handlers pass exceptions to the application's handler. The database connection is opened in
 * FormCreate.
 */
#include "uSAFTPSetup01.h"

#include "DBGrid.h"
#include "Dataset.h"
#include "DbValues.h"
#include "Exception.h"
#include "MessagePresenter.h"
#include "TApplication.h"
#include "uSAFTPSetup_Checks.h"
#include "uSAFTPSetup_Connection.h"
#include "uTK_Base.h"
#include "uTK_Base_VCL.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These field names are shared by the guard fields, the read-state checks and the grid set-up, so
// they must match the Series table's columns.
const QString kSerieLastNumber = QStringLiteral("Serie_LastNumber");
const QString kSerieClosed = QStringLiteral("Serie_Closed");

// Runs a handler of a button or key: a refusal or error goes to the application's handler.
template <class F>
void Guarded(F aHandler)
{
    // Only exceptions derived from std::exception are caught here; they go to the application's
    // handler instead of leaving the slot.
    try {
        aHandler();
    } catch (const std::exception& e) {
        TApplication::HandleException(e);
    }
}

// A field's value; a null gives 0, false or empty text.
int VariantToInt(const QVariant& aValue)
{
    // The value is read as a large integer and then narrowed to int.
    return int(DbValues::ToLargeInt(aValue));
}

bool VariantToFlag(const QVariant& aValue)
{
    return DbValues::ToBoolean(aValue);
}

QString VariantToText(const QVariant& aValue)
{
    return DbValues::ToString(aValue);
}

QString Text(TEditDataset& aDataSet, const QString& aField)
{
    return VariantToText(aDataSet.FieldByName(aField).Value());
}

}

// The message is shown first, so the EAbort that follows only has to stop the post, delete or
// click that called it.
void FailCheck(const QString& aMessage)
{
    ShowUserMessage(let_error, aMessage);
    throw EAbort();
}

TfrmMain::TfrmMain(QWidget* aParent) : QWidget(aParent)
{
    BuildLayout();
    quSeries.SetSQL(QStringLiteral("select * from Series"));
    quSeries.SetTableName(QStringLiteral("Series"));
    quSeries.SetKeyFields({QStringLiteral("Id")});
    // The tills advance a series and a close may come from another copy: a row changed meanwhile is refused.
    quSeries.SetGuardFields({kSerieLastNumber, kSerieClosed});
    // These hooks run inside the dataset's Post and Delete; a FailCheck in them stops the write.
    quSeries.BeforePost = [this](TEditDataset& d) { quSeriesBeforePost(d); };
    quSeries.BeforeDelete = [this](TEditDataset& d) { quSeriesBeforeDelete(d); };
    quBranches.SetSQL(QStringLiteral("select * from BranchRecord"));
    quBranches.SetTableName(QStringLiteral("BranchRecord"));
    quBranches.SetKeyFields({QStringLiteral("Id")});
    quBranches.BeforePost = [this](TEditDataset& d) { quBranchesBeforePost(d); };
    // A failure to connect is shown but does not stop construction.
    try {
        FormCreate();
    } catch (const Exception& e) {
        ShowUserMessage(let_error, e.Message());
    }
}

TfrmMain::~TfrmMain()
{
    // The grids read the datasets, which go first.
    ClearPanel();
}

void TfrmMain::BuildLayout()
{
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(729, 388);
    setWindowTitle(Caption);
    pnlMenu = new QWidget(this);
    pnlMenu->setObjectName(QStringLiteral("pnlMenu"));
    pnlMenu->setFixedWidth(145);
    auto* menu = new QVBoxLayout(pnlMenu);
    menu->setContentsMargins(0, 0, 0, 0);
    menu->setSpacing(0);
    // Companies has no handler and is hidden, yet it keeps its place at the top of the menu order.
    btnCompanies = AddButton(pnlMenu, QStringLiteral("Companies"), nullptr);
    btnCompanies->hide();
    btnBranches = AddButton(pnlMenu, QStringLiteral("Branches"), &TfrmMain::btnBranchesClick);
    btnSeries = AddButton(pnlMenu, QStringLiteral("Series"), &TfrmMain::btnSeriesClick);
    btnExit = AddButton(pnlMenu, QStringLiteral("Exit"), &TfrmMain::btnExitClick);
    for (QPushButton* button : {btnCompanies, btnBranches, btnSeries, btnExit}) {
        button->setFixedHeight(49);
        menu->addWidget(button);
    }
    menu->addStretch(1);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto* work = new QVBoxLayout(pnlMain);
    work->setContentsMargins(4, 4, 4, 4);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlMenu);
    layout->addWidget(pnlMain, 1);
}

QPushButton* TfrmMain::AddButton(QWidget* aParent, const QString& aCaption, void (TfrmMain::*aHandler)())
{
    auto* button = new QPushButton(aCaption, aParent);
    // A null handler leaves the button unconnected. Otherwise each click runs the member function
    // through Guarded.
    if (aHandler)
        connect(button, &QPushButton::clicked, this, [this, aHandler] { Guarded([&] { (this->*aHandler)(); }); });
    return button;
}

void TfrmMain::FormCreate()
{
    if (tTK_Application* app = TKApplication())
        setWindowTitle(Caption + u' ' + app->Info().VersionString());
    // The connection is closed first so the new connection string applies when it reopens.
    coMain.Close();
    coMain.SetConnectionString(RegistryConnectionString());
    coMain.Open();
}

void TfrmMain::ClearPanel()
{
    // Each pass deletes the first direct child, which removes it from the child list, so the loop
    // ends once the panel is empty. fShown is cleared so LeaveView has no dataset left to finish.
    while (QWidget* child = pnlMain->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    fShown = nullptr;
}

bool TfrmMain::LeaveView()
{
    if (!fShown)
        return true;
    try {
        // Closed from the title bar the focus is still in the cell: what it holds is part of the row.
        if (TDBGrid* grid = CurrentGrid())
            grid->CommitEdit();
        // An error from committing the cell or finishing the edit is reported, and false keeps the
        // user on the current view.
        fShown->CheckBrowseMode();
        return true;
    } catch (const std::exception& e) {
        TApplication::HandleException(e);
    }
    return false;
}

TDBGrid* TfrmMain::CurrentGrid() const
{
    // Only a TDBGrid matches, so the series button bar, although also a direct child, is never
    // returned.
    return pnlMain->findChild<TDBGrid*>(QString(), Qt::FindDirectChildrenOnly);
}

TDBGrid* TfrmMain::NewGrid(const QString& aName, TEditDataset& aDataSet)
{
    // Each view reads its table again: the tills may have advanced a series since it was last shown.
    aDataSet.Open();
    auto* grid = new TDBGrid(pnlMain);
    grid->setObjectName(aName);
    grid->SetDataSource(&aDataSet);
    pnlMain->layout()->addWidget(grid);
    // fShown records which dataset LeaveView must finish before the next view change.
    fShown = &aDataSet;
    return grid;
}

void TfrmMain::btnBranchesClick()
{
    if (!LeaveView())
        return;
    ClearPanel();
    TDBGrid* grid = NewGrid(QStringLiteral("BranchesGrid"), quBranches);
    static const QStringList kShown = {QStringLiteral("branch_code"), QStringLiteral("branch_name"),
                                       QStringLiteral("invoiceserietemplate"),
                                       QStringLiteral("creditnoteserietemplate")};
    // The column list is copied before the loop because SetColumn changes the grid's columns while
    // they are being iterated.
    for (const TDBGridColumn& column : std::vector<TDBGridColumn>(grid->Columns())) {
        const bool shown = kShown.contains(column.fFieldName.toLower());
        // Id is marked as the key column. Only the four listed columns are shown, matched
        // case-insensitively, and they use the capitals editor.
        const bool key = column.fFieldName.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0;
        grid->SetColumn(column.fFieldName, {column.fFieldName, shown, key, shown ? ceCapitals : ceText});
    }
    // Branch_Name is read-only in the grid; every other column can be edited.
    grid->CanEditCell = [this](int aRow, int aField) { return BranchesCanEditCell(aRow, aField); };
    grid->SizeColumnsToContents();
    grid->setFocus();
}

void TfrmMain::btnSeriesClick()
{
    if (!LeaveView())
        return;
    ClearPanel();
    // The bar is added to the panel before the grid, so it sits above the grid.
    auto* bar = new QWidget(pnlMain);
    bar->setObjectName(QStringLiteral("pnlSerieButtons"));
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(AddButton(bar, QStringLiteral("Close"), &TfrmMain::CloseSerieClick));
    buttons->addWidget(AddButton(bar, QStringLiteral("Delete"), &TfrmMain::DeleteSerieClick));
    buttons->addWidget(AddButton(bar, QStringLiteral("New"), &TfrmMain::NewSerieClick));
    buttons->addStretch(1);
    pnlMain->layout()->addWidget(bar);

    TDBGrid* grid = NewGrid(QStringLiteral("Grid"), quSeries);
    for (const char* hidden : {"Id", "Serie_LastHash", "Serie_LastBranch_Code", "Serie_LastTill_Code"})
        grid->SetColumn(QString::fromUtf8(hidden), {QString(), false, false, ceText});
    for (const char* capitals : {"Serie_Code", "Serie_Validation_Code"})
        grid->SetColumn(QString::fromUtf8(capitals), {QString(), true, false, ceCapitals});
    grid->SetColumn(kSerieClosed, {QString(), true, false, ceCheckBox});
    grid->CanEditCell = [this](int aRow, int aField) { return SeriesCanEditCell(aRow, aField); };
    // Insert adds a series and Ctrl+Delete deletes one. Returning true tells the grid the key was
    // handled; any other key is left to the grid.
    grid->KeyHandler = [this](const QKeyEvent& aKey) {
        if (aKey.key() == Qt::Key_Insert && aKey.modifiers() == Qt::NoModifier)
            Guarded([this] { NewSerieClick(); });
        else if (aKey.key() == Qt::Key_Delete && aKey.modifiers() == Qt::ControlModifier)
            Guarded([this] { DeleteSerieClick(); });
        else
            return false;
        return true;
    };
    grid->SizeColumnsToContents();
    grid->setFocus();
}

void TfrmMain::btnExitClick()
{
    close();
}

void TfrmMain::closeEvent(QCloseEvent* aEvent)
{
    // Ignoring the event keeps the window open when the pending edit could not be finished.
    if (LeaveView())
        aEvent->accept();
    else
        aEvent->ignore();
}

void TfrmMain::quBranchesBeforePost(TEditDataset& aDataSet)
{
    const QString invoice = Text(aDataSet, QStringLiteral("InvoiceSerieTemplate"));
    const QString creditNote = Text(aDataSet, QStringLiteral("CreditNoteSerieTemplate"));
    // Both templates are required before either is validated. The first failure throws, so the
    // later checks are skipped, and message is reused by both validations.
    if (invoice.isEmpty())
        FailCheck(QStringLiteral("Please enter an Invoice Serie Template"));
    if (creditNote.isEmpty())
        FailCheck(QStringLiteral("Please enter an Credit Note Serie Template"));
    QString message;
    if (!ValidateSerieTemplate(invoice, message))
        FailCheck(QStringLiteral("Invoice Serie Template:") + message);
    if (!ValidateSerieTemplate(creditNote, message))
        FailCheck(QStringLiteral("Credit Note Serie Template:") + message);
}

void TfrmMain::CheckSeriesAsRead(TEditDataset& aDataSet)
{
    // The check applies only to edits of rows already stored; a row being inserted has no stored
    // state to protect.
    if (aDataSet.State() != dsEdit)
        return;
    // OldValue is the value as read, so untoggling Closed in the grid cannot reopen a closed
    // series.
    if (VariantToFlag(aDataSet.FieldByName(kSerieClosed).OldValue()))
        FailCheck(QStringLiteral("Cannot modify a closed Serie"));
    // A series with no last number, or a null one, is unused and may be changed freely.
    if (VariantToInt(aDataSet.FieldByName(kSerieLastNumber).OldValue()) <= 0)
        return;
    const QStringList changed = aDataSet.ChangedFieldNames();
    // A used series accepts just one change: Closed alone, set to true. With a LastNumber of 5,
    // changing only Closed to true passes, while changing Serie_Code, or Closed together with
    // anything else, is refused.
    const bool closing =
        changed == QStringList{kSerieClosed} && VariantToFlag(aDataSet.FieldByName(kSerieClosed).Value());
    if (!changed.isEmpty() && !closing)
        FailCheck(QStringLiteral("Cannot modify a used Serie"));
}

void TfrmMain::CheckUnique(const QString& aColumn, const QString& aValue, const QString& aId, const QString& aMessage)
{
    TDataset query(coMain);
    // The count excludes the row's own Id when it has one. A new row has no Id yet, so every
    // stored row is counted.
    QString sql = QStringLiteral("select Num=Count(*) from Series where ") + aColumn + u'=' + SqlStr(aValue);
    if (!aId.isEmpty())
        sql += QStringLiteral(" and Id<>") + SqlStr(aId);
    query.SetSQL(sql);
    query.Open();
    if (query.FieldByName(QStringLiteral("Num")).AsInteger() > 0)
        FailCheck(aMessage);
}

void TfrmMain::quSeriesBeforePost(TEditDataset& aDataSet)
{
    // The checks run in order: read state, code format, validation code format, then uniqueness.
    // Each failure throws before the next check runs.
    CheckSeriesAsRead(aDataSet);
    const QString code = Text(aDataSet, QStringLiteral("Serie_Code"));
    const QString vcode = Text(aDataSet, QStringLiteral("Serie_Validation_Code"));
    const QString id = Text(aDataSet, QStringLiteral("Id"));
    QString problem = SerieCodeProblem(code);
    if (problem.isEmpty())
        problem = ValidationCodeProblem(vcode);
    if (!problem.isEmpty())
        FailCheck(problem);
    CheckUnique(QStringLiteral("Serie_Validation_Code"), vcode, id,
                QStringLiteral("The Serie Validation Code has already been used"));
    CheckUnique(QStringLiteral("Serie_Code"), code, id, QStringLiteral("The Serie Code has already been used"));
    // A new Id is assigned only after every check has passed, so a refused insert never receives
    // one.
    if (id.isEmpty())
        aDataSet.FieldByName(QStringLiteral("Id")).SetValue(NewGuidString(true));
}

void TfrmMain::quSeriesBeforeDelete(TEditDataset& aDataSet)
{
    // OldValue is used so that unsaved grid edits to these fields cannot get a used or closed
    // series deleted.
    if (VariantToInt(aDataSet.FieldByName(kSerieLastNumber).OldValue()) > 0)
        FailCheck(QStringLiteral("Cannot delete a used Serie"));
    if (VariantToFlag(aDataSet.FieldByName(kSerieClosed).OldValue()))
        FailCheck(QStringLiteral("Cannot delete a closed Serie"));
}

void TfrmMain::NewSerieClick()
{
    // The grid named "Grid" exists only in the series view, so elsewhere the click does nothing.
    auto* grid = qobject_cast<TDBGrid*>(FindComponentByName(this, QStringLiteral("Grid"), true));
    if (!grid)
        return;
    quSeries.Append();
    grid->setFocus();
}

void TfrmMain::CloseSerieClick()
{
    // A negative RecNo means there is no current row to act on.
    if (!quSeries.Active() || quSeries.RecNo() < 0)
        return;
    const bool closed = VariantToFlag(quSeries.FieldByName(kSerieClosed).Value());
    const QString code = Text(quSeries, QStringLiteral("Serie_Code"));
    if (closed)
        FailCheck(QStringLiteral("Serie already closed"));
    if (quSeries.State() == dsInsert)
        FailCheck(QStringLiteral("You are inserting a Serie. You cannot close it"));
    // Closing takes two confirmations; declining either one leaves the series untouched.
    TMessagePresenter& ask = TMessagePresenter::Current();
    if (!ask.Confirm(QStringLiteral("Close serie [") + code + QStringLiteral("]?")))
        return;
    if (!ask.Confirm(QStringLiteral("This operation is final. It cannot be reverted.\r\nDo you really want to close "
                                    "the serie [")
                     + code + QStringLiteral("]?")))
        return;
    // If the row was already being edited, Edit keeps the user's other pending changes.
    // CheckSeriesAsRead then refuses the post for a used series if anything besides Closed
    // changed.
    const bool wasEditing = quSeries.State() == dsEdit;
    quSeries.Edit();
    quSeries.FieldByName(kSerieClosed).SetValue(1);
    try {
        quSeries.Post();
    } catch (...) {
        // The close did not happen: the flag shows as read again.
        if (wasEditing)
            quSeries.FieldByName(kSerieClosed).SetValue(quSeries.FieldByName(kSerieClosed).OldValue());
        else
            quSeries.Cancel();
        throw;
    }
}

void TfrmMain::DeleteSerieClick()
{
    if (!quSeries.Active() || quSeries.RecNo() < 0)
        return;
    // Current values are checked here for the message. BeforeDelete checks the values as read
    // again during Delete.
    const int last = VariantToInt(quSeries.FieldByName(kSerieLastNumber).Value());
    const bool closed = VariantToFlag(quSeries.FieldByName(kSerieClosed).Value());
    const QString code = Text(quSeries, QStringLiteral("Serie_Code"));
    if (last > 0)
        FailCheck(QStringLiteral("Cannot delete a used Serie"));
    if (closed)
        FailCheck(QStringLiteral("Cannot delete a closed Serie"));
    if (!TMessagePresenter::Current().Confirm(QStringLiteral("Delete serie [") + code + QStringLiteral("]?")))
        return;
    quSeries.Delete();
}

bool TfrmMain::BranchesCanEditCell(int, int aField)
{
    // An out-of-range field index gives an empty name, which counts as editable.
    return quBranches.FieldNames().value(aField).compare(QLatin1String("Branch_Name"), Qt::CaseInsensitive) != 0;
}

bool TfrmMain::SeriesCanEditCell(int, int aField)
{
    if (quSeries.RecNo() < 0)
        return false;
    // A used or closed series is entirely read-only in the grid.
    if (VariantToInt(quSeries.FieldByName(kSerieLastNumber).Value()) > 0
        || VariantToFlag(quSeries.FieldByName(kSerieClosed).Value()))
        return false;
    // The counter fields and Closed are never edited in a cell; closing goes through the Close
    // button with its confirmations.
    static const QStringList kCounters = {kSerieLastNumber, kSerieClosed, QStringLiteral("Serie_LastDate")};
    return !kCounters.contains(quSeries.FieldNames().value(aField), Qt::CaseInsensitive);
}
