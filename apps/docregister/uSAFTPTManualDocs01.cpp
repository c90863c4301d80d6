// The document selection window: its layout, its start, the list and the pass over the ticked rows.
#include "uSAFTPTManualDocs01.h"

#include "DBGrid.h"
#include "DbValues.h"
#include "Exception.h"
#include "Library.h"
#include "TApplication.h"
#include "uTK_Base.h"
#include "uTK_Base_VCL.h"
#include "uTK_Mercalto.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

namespace {

// The space around the grid, and the button's size, in the window's own pixels.
constexpr int kGap = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kColumnMargin = 4;

// A null database value shows as an empty cell, both for dates here and for amounts below.
QString DateText(const QVariant& aValue)
{
    return DbValues::IsNull(aValue) ? QString() : ShortDateText(DbValues::ToDateTime(aValue));
}

QString MoneyText(const QVariant& aValue)
{
    return DbValues::IsNull(aValue)
               ? QString()
               : FormatText(QStringLiteral("%m"), {QVariant::fromValue(DbValues::ToCurrency(aValue))});
}

// Every list column is read-only; the default empty display function leaves the text to the grid.
TDBGridColumn ListColumn(const char* aField, const char* aHeader,
                         std::function<QString(const QVariant&)> aDisplayText = {},
                         Qt::Alignment aAlignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    TDBGridColumn column;
    column.fFieldName = QString::fromLatin1(aField);
    column.fHeader = QString::fromLatin1(aHeader);
    column.fReadOnly = true;
    column.fDisplayText = std::move(aDisplayText);
    column.fAlignment = aAlignment;
    return column;
}

// After the check boxes: the document, its date, number, total and customer.
std::vector<TDBGridColumn> ListColumns()
{
    return {ListColumn("Id", "Id"),
            ListColumn("dtdat", "Date", DateText),
            ListColumn("DTNRF", "Original Invoice Number"),
            ListColumn("dttot", "Total Amount", MoneyText, Qt::AlignRight | Qt::AlignVCenter),
            ListColumn("daraf", "Customer"),
            ListColumn("VATCode", "Customer VAT Code")};
}

}

TfrmMain::TfrmMain(QWidget* aParent) : QWidget(aParent)
{
    BuildLayout();
}

TfrmMain::~TfrmMain()
{
    // The grid reads the data source, which goes first.
    grdMain->SetDataSource(nullptr);
}

void TfrmMain::BuildLayout()
{
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowTitle(Caption);
    grdMain = new TDBGrid(this);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    grdMain->SetShowIndicator(false);
    grdMain->SetShowCheckBoxes(true);
    grdMain->SetRowSelect(true);
    grdMain->SetColumns(ListColumns());
    grdMain->SetDataSource(&fDataSource);
    grdMain->CanEditCell = [this](int aRow, int aCol) { return grdMainCanEditCell(aRow, aCol); };
    // The grid's click carries no column, so 0 fills the unused first argument.
    grdMain->CheckBoxClick = [this](int aRow, bool aState) { grdMainCheckBoxClick(0, aRow, aState); };
    lblPass = new QLabel(this);
    lblPass->setObjectName(QStringLiteral("lblPass"));
    Button1 = new QPushButton(QStringLiteral("Process"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    // Errors of a pass go to the framework's handler instead of escaping the slot.
    connect(Button1, &QPushButton::clicked, this, [this] {
        try {
            Button1Click();
        } catch (const std::exception& e) {
            TApplication::HandleException(e);
        }
    });
    resize(744, 546);
    // Places the controls once for the initial size; resizeEvent repeats this on every later size.
    PlaceControls();
    // Centres the window on its screen, leaving out the areas the system reserves.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmMain::resizeEvent(QResizeEvent* aEvent)
{
    QWidget::resizeEvent(aEvent);
    PlaceControls();
}

// The grid keeps its distance to every side and the button to the bottom right corner; the counts of the
// last pass take the rest of the button's row.
void TfrmMain::PlaceControls()
{
    // For the initial 744 by 546: the button row starts at 513, the grid is 728 by 497 at (8, 8),
    // the button sits at x 661, and the label is 645 wide.
    const int buttonTop = height() - kGap - kButtonHeight;
    grdMain->setGeometry(kGap, kGap, width() - 2 * kGap, buttonTop - 2 * kGap);
    Button1->setGeometry(width() - kGap - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    lblPass->setGeometry(kGap, buttonTop, width() - 3 * kGap - kButtonWidth, kButtonHeight);
}

// Enter presses "Process", as the form's default button: the controls leave that key to the form.
void TfrmMain::keyPressEvent(QKeyEvent* aEvent)
{
    if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
        Button1->click();
        aEvent->accept();
        return;
    }
    QWidget::keyPressEvent(aEvent);
}

// A pass runs to its end: the window stays until then.
void TfrmMain::closeEvent(QCloseEvent* aEvent)
{
    if (fProcessing)
        aEvent->ignore();
    else
        QWidget::closeEvent(aEvent);
}

void TfrmMain::FormCreate()
{
    if (tTK_Application* app = TKApplication())
        setWindowTitle(Caption + u' ' + app->Info().VersionString());
    // The proxy is owned here and published through the global pointer that the dataset calls
    // below use.
    fProxy = std::make_unique<tTK_MercaltoProxy>();
    MercaltoProxy = fProxy.get();
    bool connected = false;
    try {
        // Init can fail by returning false or by throwing; a throw shows its own message and then
        // the general connection error as well.
        connected = fProxy->Init(true);
    } catch (const Exception& e) {
        ShowUserMessageDirect(let_error, e.Message());
    }
    if (!connected) {
        ShowUserMessageDirect(let_error, ConnectError);
        // Without the back office there is neither a list nor a driver configuration.
        Button1->setEnabled(false);
        return;
    }
    // The document codes must be known before SelectionQuery builds its filter.
    ReadDocumentTypes();
    // Read whole: on the embedded engine an open result would keep other programs from writing.
    auto list = std::make_unique<tTK_MercaltoDataset>(ReadWhole(*MercaltoProxy->CreateDataset(SelectionQuery())));
    // The data source is pointed at the dataset before fDataSet takes it over; the move keeps the
    // same object, so the pointer stays valid.
    fDataSource.SetDataSet(list.get());
    fDataSet = std::move(list);
    grdMain->SizeColumnsToContents(kColumnMargin);
}

void TfrmMain::ReadDocumentTypes()
{
    // Cleared first, so a code absent from the table leaves its slot empty rather than an earlier
    // value.
    fTdoFatMan.clear();
    fTdoCrNMan.clear();
    fTdoFatRec.clear();
    fTdoCrNRec.clear();
    const std::unique_ptr<tTK_MercaltoDataset> types = MercaltoProxy->CreateDataset(
        QStringLiteral("select *,dbo.fn_RtvAnper('TBTDO00F',tddoc,1001,1) as DocType from tbtdo00f where "
                       "dbo.fn_RtvAnper('TBTDO00F',tddoc,1001,1)<>''"));
    // Only kinds TD01 and TD04 are kept: TD01 fills the first of a pair of slots and TD04 the
    // second, registration M picks fTdoFatMan or fTdoCrNMan, and D picks fTdoFatRec or fTdoCrNRec.
    // Any other registration is skipped, and a later row overwrites an earlier one for the same
    // slot.
    for (; !types->Eof(); types->Next()) {
        const QString kind = types->FieldByName(QStringLiteral("TDRFE")).AsString();
        const QString registration = types->FieldByName(QStringLiteral("DocType")).AsString();
        const QString code = types->FieldByName(QStringLiteral("TdDoc")).AsString();
        const bool invoice = kind == u"TD01";
        if (!invoice && kind != u"TD04")
            continue;
        if (registration == u"M")
            (invoice ? fTdoFatMan : fTdoCrNMan) = code;
        else if (registration == u"D")
            (invoice ? fTdoFatRec : fTdoCrNRec) = code;
    }
}

QString TfrmMain::SelectionQuery() const
{
    // Each code is passed through SqlStr, including any left empty by ReadDocumentTypes, and
    // joined into the IN list.
    const QStringList types = {SqlStr(fTdoFatMan), SqlStr(fTdoCrNMan), SqlStr(fTdoFatRec), SqlStr(fTdoCrNRec)};
    // Id is the four key fields joined with dashes, the number going through fn_MStr; those four
    // fields are also selected on their own for SendCurrentDocument. The rows come in dtdat order,
    // without rows whose annullato is 'S', and only with dtsta '00'.
    return QStringLiteral("select dtneg+'-'+dttdo+'-'+dtpdo+'-'+dbo.fn_MStr(dtndo,7,0,'N','') as "
                          "Id,dtdat,daraf,dttot,dtnrf, dasiv+daciv as VatCode, dtneg,dttdo,dtpdo,dtndo from dotes00f "
                          "left join doana00f on dtneg=daneg and dttdo=datdo and dtpdo=dapdo and dtndo=dando and "
                          "isnull(doana00f.annullato,'')<>'S' where dttdo in (")
           + types.join(u',') + QStringLiteral(") ") + QStringLiteral("and isnull(dotes00f.annullato,'')<>'S' ")
           + QStringLiteral("and dtsta='00' ") + QStringLiteral("order by dtdat");
}

// Only column 0, the check boxes, can be edited, and nothing can be edited while a pass runs.
bool TfrmMain::grdMainCanEditCell(int, int aCol)
{
    return aCol == 0 && !fProcessing;
}

void TfrmMain::grdMainCheckBoxClick(int, int aRow, bool aState)
{
    // A data row's box only selects or clears its own row; the header box ticks or clears every
    // row and selects them to match.
    if (aRow != TDBGrid::HeaderRow) {
        grdMain->SelectRow(aRow, aState);
        return;
    }
    for (int row = 0; row < fDataSource.GridRowCount(); ++row) {
        grdMain->SetCheckBoxState(row, aState);
        grdMain->SelectRow(row, aState);
    }
}

void TfrmMain::Button1Click()
{
    if (fProcessing)
        return;
    // The previous pass's counts are forgotten and the summary cleared before anything can fail.
    fLastPass = {};
    lblPass->clear();
    // Without a printer driver nothing is sent, and the label stays clear because the scope guard
    // is not yet set up.
    if (!LoadPrinterDriver())
        return;
    fLastPass.Opened = true;
    // The summary's wording follows whether this pass validates or registers.
    fLastPass.Validating = fValidating;
    // Nobody sees a wait window in a batch run.
    tTK_Application* app = TKApplication();
    tTK_Wait* wait = app && !app->IsBatch() ? &app->Wait() : nullptr;
    // A second press, or a box changed, while the pass lets the window process its events would
    // send documents twice.
    fProcessing = true;
    Button1->setEnabled(false);
    // Refreshes the cells so they take up the new fProcessing, which grdMainCanEditCell reads.
    grdMain->RefreshCells();
    if (wait)
        wait->Start();
    // Also when an exception ends the pass.
    const auto done = qScopeGuard([&] {
        if (wait)
            wait->Stop();
        fProcessing = false;
        Button1->setEnabled(true);
        grdMain->RefreshCells();
        // Shows the counts reached, so a pass cut short shows how far it got.
        lblPass->setText(PassSummary(fLastPass));
    });
    // SendCurrentDocument reads the fields of the current record, so each ticked row is made
    // current before it is sent, in grid order.
    for (int row = 0; row < fDataSource.GridRowCount(); ++row) {
        if (grdMain->CheckBoxState(row)) {
            grdMain->SetCurrentRow(row);
            const tkDocumentOutcome outcome = SendCurrentDocument();
            Count(outcome);
            // A refused document keeps its tick, so the next press tries it again.
            if (outcome != do_Refused) {
                // Taken: a second press must not send it again.
                grdMain->SetCheckBoxState(row, false);
                grdMain->SelectRow(row, false);
                // The header box is cleared as well, since not every row is ticked any more.
                grdMain->SetCheckBoxState(TDBGrid::HeaderRow, false);
            }
        }
        // Events are pumped after every row, ticked or not; fProcessing holds off closing, editing
        // and a second press meanwhile.
        QCoreApplication::processEvents();
    }
}

void TfrmMain::Count(tkDocumentOutcome aOutcome)
{
    switch (aOutcome) {
    case do_Refused: ++fLastPass.Refused; break;
    case do_Registered: ++fLastPass.Registered; break;
    case do_AlreadyRegistered: ++fLastPass.AlreadyRegistered; break;
    case do_Validated: ++fLastPass.Validated; break;
    }
}

tkDocumentOutcome TfrmMain::SendCurrentDocument()
{
    const tTK_MercaltoDataset& d = *fDataSet;
    // The document is named by four fields of the current record, the last read as an integer; the
    // outcome BuildReceiptXml returns is what Count tallies.
    return BuildReceiptXml(
        d.FieldByName(QStringLiteral("dtneg")).AsString(), d.FieldByName(QStringLiteral("dttdo")).AsString(),
        d.FieldByName(QStringLiteral("dtpdo")).AsString(), d.FieldByName(QStringLiteral("dtndo")).AsInteger());
}

QString PassSummary(const tkPassResult& aPass)
{
    // A validating pass reports only validated and refused documents; otherwise, for example, 5
    // registered, 1 already registered and 2 refused read "5 registered, 1 already registered, 2
    // refused".
    if (aPass.Validating)
        return QStringLiteral("%1 validated, not registered, %2 refused").arg(aPass.Validated).arg(aPass.Refused);
    return QStringLiteral("%1 registered, %2 already registered, %3 refused")
        .arg(aPass.Registered)
        .arg(aPass.AlreadyRegistered)
        .arg(aPass.Refused);
}
