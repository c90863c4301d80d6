/*
 * Builds and runs the export window. The constructor lays out the controls, creates the controller
 * and fills the store list from it; when either step throws, the controller is dropped, so
 * Started() reports the failure to main. A press of Process checks the store and period into
 * fStartDate and fEndDate, then runs the controller while its progress feeds the list and the bar.
 * It shows the start of the output in the log box, then saves the output through AskSaveFileName
 * or, in test mode, hands it to the validator. fBusy and the disabled Process button keep a second
 * export from starting while progress pumps events.
 */
#include "uSAFTPT01.h"

#include "Exception.h"
#include "TApplication.h"
#include "uSAFTPT_Period.h"
#include "uSAFTPT_Validator.h"
#include "uTK_Base.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Not editable, so the user can only pick items added by code, and currentText is empty while
// nothing is picked.
QComboBox* NewList(QWidget* aParent)
{
    auto* list = new QComboBox(aParent);
    list->setEditable(false);
    return list;
}

QDateEdit* NewDatePicker(QWidget* aParent)
{
    auto* picker = new QDateEdit(aParent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return picker;
}

void AddLabelled(QGridLayout* aGrid, int aRow, const QString& aLabel, QWidget* aField)
{
    aGrid->addWidget(new QLabel(aLabel), aRow, 0);
    aGrid->addWidget(aField, aRow, 1);
}

}

TForm1::TForm1(QWidget* aParent) : QWidget(aParent)
{
    BuildLayout();
    // Without the framework application the title keeps the bare caption set in BuildLayout.
    if (tTK_Application* app = TKApplication())
        setWindowTitle(Caption + u' ' + app->Info().VersionString());
    // The default save prompt: the dialog lives only for this call, and an empty string means the
    // user cancelled.
    AskSaveFileName = [this](const QString& aProposed) {
        std::unique_ptr<QFileDialog> dialog = NewSaveDialog(this, aProposed);
        return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    };
    // No error may leave the constructor: the window would die before it shows what went wrong.
    try {
        fController = std::make_unique<kSAFTPTController>();
        LoadStores();
    } catch (const std::exception& e) {
        // Started() reads fController, so resetting it is what tells main the start failed.
        fController.reset();
        QString message = QString::fromUtf8(e.what());
        // The controller's own account of the connection failure, when it has one, is added on a
        // new line.
        QString cause = kSAFTPTController::ConnectionError();
        if (!cause.isEmpty())
            message += QStringLiteral("\r\n") + cause;
        ShowUserMessage(let_error, message);
        // The progress handler, the store choice and the period defaults are left unset; main then
        // ends without showing the window.
        return;
    }
    // Progress reaches the step list and the bar through UpdateProgress, which also pumps events.
    fController->SetOnProgress([this](tkProgressPhase aPhase, int aPercent, const QString& aMessage) {
        UpdateProgress(aPhase, aPercent, aMessage);
    });
    // With an empty store list, Process stays disabled.
    btProcess->setEnabled(cbStore->count() > 0);
    // A single store is chosen for the user and the list is locked on it.
    if (cbStore->count() == 1) {
        cbStore->setCurrentIndex(0);
        cbStore->setEnabled(false);
    }
    edFromDate->setDate(QDate::currentDate());
    edToDate->setDate(QDate::currentDate());
    // The custom range tab opens first, with both ends preset to today.
    pcPeriod->setCurrentWidget(tsCustomRange);
    const int year = QDate::currentDate().year();
    // Twelve years in ascending order: for a current year Y, both lists run from Y-11 to Y.
    for (int y = year - 11; y <= year; ++y) {
        cbYear1->addItem(QString::number(y));
        cbYear2->addItem(QString::number(y));
    }
    // No year is preselected, so a year tab starts with empty text, which goes to ResolvePeriod as
    // it is.
    cbYear1->setCurrentIndex(-1);
    cbYear2->setCurrentIndex(-1);
}

TForm1::~TForm1() = default;

// Returned unshown so the caller chooses how to run it; the dialog is deleted with the returned
// pointer.
std::unique_ptr<QFileDialog> TForm1::NewSaveDialog(QWidget* aParent, const QString& aProposedName)
{
    auto dialog = std::make_unique<QFileDialog>(aParent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("SAFT-PT files (*.xml)"));
    dialog->setDefaultSuffix(QStringLiteral("xml"));   // a name typed without it still gives an .xml file
    dialog->selectFile(aProposedName);
    return dialog;
}

void TForm1::BuildLayout()
{
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(747, 469);
    BuildParameters();
    BuildProgress();
    QHBoxLayout* buttons = BuildButtons();

    meLog = new QPlainTextEdit(this);
    meLog->setReadOnly(true);
    meLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    meLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    meLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* left = new QVBoxLayout;
    left->addWidget(gbParameters);
    // The progress box takes the spare height, while the parameters and buttons keep their natural
    // size.
    left->addWidget(gbProgress, 1);
    left->addLayout(buttons);
    auto* main = new QHBoxLayout(this);
    // The controls and the log box share the width equally.
    main->addLayout(left, 1);
    main->addWidget(meLog, 1);

    // Centres the window once on the primary screen; with no screen, the position is left to the
    // window system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// The store and the three ways of choosing the period.
void TForm1::BuildParameters()
{
    gbParameters = new QGroupBox(QStringLiteral("Enter the parameters to export data"), this);
    cbStore = NewList(gbParameters);
    pcPeriod = new QTabWidget(gbParameters);
    // ValidateParameters compares these tab pages by identity to tell which way the period was
    // given.
    tsByYear = new QWidget;
    tsByMonth = new QWidget;
    tsCustomRange = new QWidget;
    pcPeriod->addTab(tsByYear, QStringLiteral("by Year"));
    pcPeriod->addTab(tsByMonth, QStringLiteral("by Month"));
    pcPeriod->addTab(tsCustomRange, QStringLiteral("Custom Range"));

    cbYear1 = NewList(tsByYear);
    auto* yearGrid = new QGridLayout(tsByYear);
    AddLabelled(yearGrid, 0, QStringLiteral("Year"), cbYear1);
    // The stretch row below the fields keeps them at the top of the tab.
    yearGrid->setRowStretch(1, 1);

    cbYear2 = NewList(tsByMonth);
    cbFromMonth = NewList(tsByMonth);
    cbToMonth = NewList(tsByMonth);
    // Month numbers as text, 1 to 12; ValidateParameters passes the chosen text to ResolvePeriod
    // unparsed.
    for (int m = 1; m <= 12; ++m) {
        cbFromMonth->addItem(QString::number(m));
        cbToMonth->addItem(QString::number(m));
    }
    cbFromMonth->setCurrentIndex(-1);
    cbToMonth->setCurrentIndex(-1);
    auto* monthGrid = new QGridLayout(tsByMonth);
    AddLabelled(monthGrid, 0, QStringLiteral("Year"), cbYear2);
    AddLabelled(monthGrid, 1, QStringLiteral("From Month"), cbFromMonth);
    AddLabelled(monthGrid, 2, QStringLiteral("To Month"), cbToMonth);
    monthGrid->setRowStretch(3, 1);

    edFromDate = NewDatePicker(tsCustomRange);
    edToDate = NewDatePicker(tsCustomRange);
    auto* rangeGrid = new QGridLayout(tsCustomRange);
    AddLabelled(rangeGrid, 0, QStringLiteral("From Date"), edFromDate);
    AddLabelled(rangeGrid, 1, QStringLiteral("To Date"), edToDate);
    rangeGrid->setRowStretch(2, 1);

    auto* parameters = new QVBoxLayout(gbParameters);
    parameters->addWidget(new QLabel(QStringLiteral("Store")));
    parameters->addWidget(cbStore);
    parameters->addWidget(pcPeriod);
}

void TForm1::BuildProgress()
{
    gbProgress = new QGroupBox(QStringLiteral("Progress"), this);
    // Gets one line for each new message from UpdateProgress.
    lvProgress = new QListWidget(gbProgress);
    lvProgress->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvProgress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pbProgress = new QProgressBar(gbProgress);
    // The bar takes the controller's percent as it comes, within 0 to 100.
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    auto* progress = new QVBoxLayout(gbProgress);
    progress->addWidget(new QLabel(QStringLiteral("Step")));
    progress->addWidget(lvProgress, 1);
    progress->addWidget(pbProgress);
}

// Process (Enter) and Quit (Escape), at the bottom right.
QHBoxLayout* TForm1::BuildButtons()
{
    btProcess = new QPushButton(QStringLiteral("Process"), this);
    // The default button, so Enter runs the export.
    btProcess->setDefault(true);
    btProcess->setAutoDefault(true);
    btQuit = new QPushButton(QStringLiteral("Quit"), this);
    // Escape quits through the same handler as the Quit button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TForm1::btQuitClick);
    connect(btProcess, &QPushButton::clicked, this, &TForm1::btProcessClick);
    connect(btQuit, &QPushButton::clicked, this, &TForm1::btQuitClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btProcess);
    buttons->addWidget(btQuit);

    return buttons;
}

void TForm1::LoadStores()
{
    // May throw; the constructor catches the error and reports it.
    std::unique_ptr<kBranchList> branches = fController->LoadBranches();
    // The combo items are added in the same order as the branches kept in fBranches, so an item's
    // index picks its branch in btProcessClick.
    for (int i = 0; i < branches->Count(); ++i) {
        kBranch* branch = branches->Items(i);
        cbStore->addItem(branch->Code() + QStringLiteral(" - ") + branch->Name());
    }
    // Takes ownership of the branches out of the list, which itself goes at the end of this call.
    fBranches = branches->Release();
    cbStore->setCurrentIndex(-1);
}

bool TForm1::ValidateParameters()
{
    QString problem;
    // A missing store is reported before the period is looked at.
    if (cbStore->currentIndex() < 0) {
        problem = tkPeriodMessages::NoStore;
    } else {
        tkPeriodInput input;
        // The visible tab decides which fields count; the other tabs' fields are ignored.
        if (pcPeriod->currentWidget() == tsByYear) {
            input.Page = tkPeriodPage::ByYear;
            input.Year = cbYear1->currentText();
        } else if (pcPeriod->currentWidget() == tsByMonth) {
            input.Page = tkPeriodPage::ByMonth;
            input.Year = cbYear2->currentText();
            input.FromMonth = cbFromMonth->currentText();
            input.ToMonth = cbToMonth->currentText();
        } else {
            input.FromDate = edFromDate->date();
            input.ToDate = edToDate->date();
        }
        // On an empty result, fStartDate and fEndDate hold the period that Process uses.
        problem = ResolvePeriod(input, fStartDate, fEndDate);
    }
    if (!problem.isEmpty())
        ShowUserMessage(let_error, problem);
    // Only one problem is shown, and false keeps the export from running.
    return problem.isEmpty();
}

void TForm1::btProcessClick()
{
    // The progress handler lets the window take clicks meanwhile: one export at a time.
    if (fBusy || !fController || !ValidateParameters())
        return;
    fBusy = true;
    btProcess->setEnabled(false);
    // Done's destructor runs on every way out below, an exception included, and frees the window
    // for the next export.
    struct Done
    {
        TForm1* fForm;
        ~Done()
        {
            fForm->fBusy = false;
            fForm->btProcess->setEnabled(true);
        }
    } done{this};

    // Cleared so that the first message of this run is listed even when it repeats the last
    // message of the previous run.
    fLastMessage.clear();
    // The index is not negative after ValidateParameters, and it matches fBranches because the
    // list and the vector were filled in the same order.
    kBranch& branch = *fBranches.at(size_t(cbStore->currentIndex()));
    // The audit file waits for its save in a file of its own, which goes whether it is saved or not.
    struct Release
    {
        kSAFTPTController& fController;
        ~Release() { fController.ReleaseOutput(); }
    } release{*fController};
    // On failure a generic error is shown, and the output is released with nothing saved.
    if (!fController->Process(&branch, fStartDate, fEndDate)) {
        ShowUserMessage(let_error, QStringLiteral("Error during SAFT-PT Generation"));
        return;
    }
    // The log box shows the output before it is saved or validated.
    ShowDocument();
    tTK_Application* app = TKApplication();
    // In test mode the output goes to the validator and is never offered for saving.
    if (app && app->IsTest())
        RunValidator();
    else
        SaveDocument(branch);
}

void TForm1::ShowDocument()
{
    const qint64 size = fController->OutputSize();
    // Asks for one character more than can be shown, so that a line break sitting exactly at
    // MaxShownChars can still be found.
    const QString shown = fController->OutputStart(MaxShownChars + 1);
    // The size counts the whole output; when it fits, the text is shown as it is.
    if (size <= MaxShownChars) {
        meLog->setPlainText(shown);
        return;
    }
    // Cuts at the last line break at or before the limit so that no line is shown in half, or at
    // the limit itself when there is none; for example, a last break at index 2,097,000 shows
    // 2,097,000 characters, and the note counts the size minus that.
    qsizetype cut = shown.lastIndexOf(u'\n', MaxShownChars);
    if (cut < 0)
        cut = MaxShownChars;
    meLog->setPlainText(shown.left(cut)
                        + QStringLiteral("\r\n... The document goes on for %1 more characters: the whole of "
                                         "it is in the file you save.")
                              .arg(size - cut));
}

void TForm1::SaveDocument(const kBranch& aBranch)
{
    // The proposed name comes from the branch code and the period; an empty answer saves nothing,
    // and btProcessClick releases the output either way.
    const QString fileName = AskSaveFileName(ProposedFileName(aBranch.Code(), fStartDate, fEndDate));
    if (!fileName.isEmpty())
        fController->SaveOutput(fileName);
}

void TForm1::RunValidator()
{
    // Validator errors are shown rather than passed on; other exception types are not caught here.
    try {
        ShowUserMessage(let_info, ValidateWithValidator(*fController, ReadValidatorSettings()));
    } catch (const Exception& e) {
        ShowUserMessage(let_error, e.Message());
    }
}

void TForm1::UpdateProgress(tkProgressPhase, int aPercent, const QString& aMessage)
{
    // Empty or repeated messages only move the bar, so the list shows each step once in a row.
    if (!aMessage.isEmpty() && aMessage != fLastMessage) {
        lvProgress->addItem(aMessage);
        lvProgress->scrollToBottom();
        fLastMessage = aMessage;
    }
    pbProgress->setValue(aPercent);
    // Keeps the window painting during the export, which is also why btProcessClick guards against
    // a second press.
    QCoreApplication::processEvents();
}

void TForm1::btQuitClick()
{
    // Ends through the framework application when there is one; otherwise the event loop is asked
    // to quit.
    if (tTK_Application* app = TKApplication())
        app->Terminate();
    else
        QCoreApplication::quit();
}
