#pragma once

// The registry setup window on a registry file, with a presenter that records what it shows.

#include "DBGrid.h"
#include "TestSupport.h"
#include "uSAFTPSetup01.h"
#include "uTK_Base.h"

#include <QLineEdit>
#include <QString>
#include <memory>

// Opens the window on registry.db of the current directory, as "/DS=sqlite /DB=registry.db" does.
class TSetupWindowScope
{
public:
    TSetupWindowScope();
    ~TSetupWindowScope();

    TfrmMain& Form() { return *fForm; }
    TDBGrid& Grid();
    // The last error shown; empty when none was.
    QString LastError() const;
    // Makes the row whose aField reads aValue current, through the grid as a click would.
    void SelectRow(const QString& aField, const QString& aValue);
    // Types into the cell of the current row as the user would and, with aEnter, commits with Enter;
    // without, the cell is left being edited. False when no editor opened.
    bool Type(const QString& aField, const QString& aText, bool aEnter = true);
    // The value of a row (by its Id) as the database holds it.
    QString Stored(const QString& aTable, const QString& aId, const QString& aColumn);

    TRecordingPresenter fShown;

private:
    TCommandLineScope fCommandLine;
    tTK_Application fApplication;
    std::unique_ptr<TfrmMain> fForm;
};
