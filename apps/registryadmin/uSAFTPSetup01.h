#pragma once

// The registry setup window: the stores' codes and series templates, and the document series, each
// edited in a grid with the checks that keep them valid. Series numbers and validation codes form a
// legal sequence: this window never writes the counters the tills advance, and a used or closed
// series is never changed again except to close it.

#include "DbConnection.h"
#include "EditDataset.h"

#include <QWidget>

class QPushButton;
class TDBGrid;

class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Tillary VKD SAFT Setup");

    // Connects to the registry. When the connection fails the user is shown the driver's message and
    // Started() is false: the program then ends.
    explicit TfrmMain(QWidget* aParent = nullptr);
    ~TfrmMain() override;

    bool Started() const { return coMain.Connected(); }

    // The handlers raise EAbort after telling the user why they refuse, or the database's error.
    void btnBranchesClick();
    void btnSeriesClick();
    void btnExitClick();
    void quBranchesBeforePost(TEditDataset& aDataSet);
    void quSeriesBeforePost(TEditDataset& aDataSet);
    void quSeriesBeforeDelete(TEditDataset& aDataSet);
    void NewSerieClick();
    void CloseSerieClick();
    void DeleteSerieClick();
    bool BranchesCanEditCell(int aRow, int aField);
    bool SeriesCanEditCell(int aRow, int aField);

    // The grid of the view shown; nullptr before one is.
    TDBGrid* CurrentGrid() const;

    QWidget* pnlMenu;
    QPushButton* btnCompanies;
    QPushButton* btnBranches;
    QPushButton* btnSeries;
    QPushButton* btnExit;
    QWidget* pnlMain;
    TDbConnection coMain;
    TEditDataset quSeries{coMain};
    TEditDataset quBranches{coMain};

protected:
    void closeEvent(QCloseEvent* aEvent) override;

private:
    void BuildLayout();
    void FormCreate();
    void ClearPanel();
    // Posts the shown view's pending row, with the cell being typed; false (the user told why) when it
    // cannot be posted.
    bool LeaveView();
    TDBGrid* NewGrid(const QString& aName, TEditDataset& aDataSet);
    QPushButton* AddButton(QWidget* aParent, const QString& aCaption, void (TfrmMain::*aHandler)());
    // The first check a used or closed series fails: anything but its closing.
    void CheckSeriesAsRead(TEditDataset& aDataSet);
    void CheckUnique(const QString& aColumn, const QString& aValue, const QString& aId, const QString& aMessage);

    TEditDataset* fShown = nullptr;
};

// Shows the message as an error, then cancels silently.
[[noreturn]] void FailCheck(const QString& aMessage);
