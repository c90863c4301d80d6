// The registry setup window, offscreen, on a registry file with an open, a used and a closed series.
#include "RegistryAdminSupport.h"
#include "RegistryFixture.h"
#include "ScriptedSqlServer.h"
#include "uSAFTPSetup_Checks.h"
#include "uSAFTPSetup_Connection.h"

#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Built on a registry that already holds store 001. The fixture adds store 002 and three series:
// S1 open and unused (LastNumber NULL), S2 used (LastNumber 5) and S3 closed.
class SetupWindow : public ::testing::Test
{
protected:
    SetupWindow()
    {
        fRegistry.Execute("insert into BranchRecord (Id, Branch_Code, Branch_Name, InvoiceSerieTemplate, "
                          "CreditNoteSerieTemplate) values ('B2', '002', 'Porto', 'FR{{YYYY}}B', 'NC{{YYYY}}B')");
        fRegistry.Execute("insert into Series (Id, Serie_Code, Serie_Validation_Code, Serie_LastNumber, Serie_Closed) "
                          "values ('S1', 'FT2024A', 'BCDF234', NULL, 0), ('S2', 'FR2024A', 'BCDF235', 5, 0), "
                          "('S3', 'NC2023A', 'BCDF236', NULL, 1)");
        // The window is created only after the inserts, so its first queries see these rows.
        // fRegistry is declared before fWindow, so the window is destroyed before the registry.
        fWindow = std::make_unique<TSetupWindowScope>();
    }

    TfrmMain& Form() { return fWindow->Form(); }
    TEditDataset& Series() { return Form().quSeries; }
    QString Field(TEditDataset& aDataSet, const char* aName) { return aDataSet.FieldByName(aName).AsString(); }
    void Set(TEditDataset& aDataSet, const char* aName, const QString& aValue)
    {
        aDataSet.FieldByName(aName).SetValue(aValue);
    }
    QStringList VisibleColumns()
    {
        QStringList names;
        for (const TDBGridColumn& column : fWindow->Grid().Columns())
            if (column.fVisible)
                names << column.fFieldName;
        return names;
    }
    // The buttons are found by caption on the main panel. A missing caption throws rather than
    // returning null.
    QPushButton* Button(const char* aCaption)
    {
        for (QPushButton* button : Form().pnlMain->findChildren<QPushButton*>())
            if (button->text() == aCaption)
                return button;
        throw Exception(QStringLiteral("no button ") + aCaption);
    }
    void Key(int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier)
    {
        QTest::keyClick(&fWindow->Grid(), Qt::Key(aKey), aModifiers);
    }
    // What a post of the current row ends in: the error shown, or "posted".
    QString PostResult()
    {
        // Any message shown during the post counts as its result, and LastError then returns the
        // newest error. EAbort is swallowed because a failing check shows its message and then
        // aborts.
        const size_t shown = fWindow->fShown.Messages().size();
        try {
            Series().Post();
        } catch (const EAbort&) {
        }
        return fWindow->fShown.Messages().size() > shown ? fWindow->LastError() : QStringLiteral("posted");
    }

    TRegistryFixture fRegistry;
    std::unique_ptr<TSetupWindowScope> fWindow;
};

// ValidateSerieTemplate returns true only when the expected message is empty (*expected == 0), and
// it must overwrite the preset "stale" text in either case. A placeholder it rejects is reported
// in lower case, as "{{HH}}" becomes "{{hh}}". Unbalanced or stray braces are reported as
// characters not valid in a Serie.
TEST(SetupChecks, TemplatesKeepPlaceholdersAndSerieCharacters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"FR{{YYYY}}A", ""},
        {"{{store}}-{{yy}}.{{mm}}{{dd}}", ""},
        {"FR{{HH}}", "{{hh}} is not a valid placeholder"},
        {"FR_A", "Character _ is not valid in a Serie"},
        {"FR{{YY", "Character { is not valid in a Serie"},
        {"FR}}{{YY}}", "Character } is not valid in a Serie"},
        {"fr", "Character f is not valid in a Serie"},
    };
    for (const auto& [text, expected] : cases) {
        QString message = QStringLiteral("stale");
        EXPECT_EQ(ValidateSerieTemplate(text, message), *expected == 0) << text;
        EXPECT_EQ(message, expected) << text;
    }
}

// Each case edits S1, posts and cancels. The first failing check gives the message, so each case
// breaks exactly one rule. A case that posts really writes S1, so the last posting case
// ("FT-2024") is what stays stored while the later failing ones leave it untouched. The
// 36-character code is one over the limit of 35. The two "already used" cases reuse S2's
// validation code BCDF235 and S2's code FR2024A.
TEST_F(SetupWindow, SeriesChecksRunInOrderBeforeAPost)
{
    Form().btnSeriesClick();
    fWindow->SelectRow("Serie_Code", "FT2024A");
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"FT2024A", "BCDF234", "posted"},   // its own codes: its Id is left out of the count
        {"FR.A_1", "BCDFGHJKL", "posted"},
        {"FT-2024", "BCDF234", "posted"},
        {"", "BCDF234", "Serie Code is mandatory"},
        {"FT 2024", "BCDF234", "Character   is not allowed in Serie Code"},
        {"ft1", "BCDF234", "Character f is not allowed in Serie Code"},
        {"-FT", "BCDF234", "Serie Code cannot start with a separator char"},
        {"FT.", "BCDF234", "Serie Code cannot end with a separator char"},
        {"FT--1", "BCDF234", "Serie Code cannot have 2 consecutive separator chars"},
        {"ATX1", "BCDF234", "Serie Code cannot start with \"AT\" chars"},
        {"A23456789012345678901234567890123456", "BCDF234", "Serie Code cannot exceed 35 chars"},
        {"FT1", "", "Serie Validation Code is mandatory"},
        {"FT1", "BCDF23", "Serie Validation Code must be between 7 and 9 characters"},
        {"FT1", "BCDFGHJKLM", "Serie Validation Code must be between 7 and 9 characters"},
        {"FT1", "BCDE2345", "Character E is not allowed in Validation Code"},
        {"FT1", "BCDF1234", "Character 1 is not allowed in Validation Code"},
        {"FT1", "BCDF235", "The Serie Validation Code has already been used"},
        {"FR2024A", "BCDF239", "The Serie Code has already been used"},
    };
    for (const auto& [code, vcode, expected] : cases) {
        Series().Edit();
        Set(Series(), "Serie_Code", code);
        Set(Series(), "Serie_Validation_Code", vcode);
        EXPECT_EQ(PostResult(), expected) << code << " " << vcode;
        Series().Cancel();
    }
    // The last successful post in the table is what the database holds.
    EXPECT_EQ(fWindow->Stored("Series", "S1", "Serie_Code"), "FT-2024");
}

// Insert starts a new row, and the row is posted by moving to another one, not by a call on the
// dataset.
TEST_F(SetupWindow, ANewSeriesGetsABracedGuidAndNoCounters)
{
    Form().btnSeriesClick();
    Key(Qt::Key_Insert);
    ASSERT_EQ(Series().State(), dsInsert);
    ASSERT_TRUE(fWindow->Type("Serie_Code", "ft-1"));
    EXPECT_EQ(Field(Series(), "Serie_Code"), "FT-1");   // typed letters become capitals
    ASSERT_TRUE(fWindow->Type("Serie_Validation_Code", "bcdf239"));
    fWindow->SelectRow("Serie_Code", "FT2024A");   // leaving the row posts it
    EXPECT_EQ(fWindow->LastError(), "");
    fWindow->SelectRow("Serie_Code", "FT-1");
    const QString id = Field(Series(), "Id");
    // The pattern requires the 8-4-4-4-12 hex groups inside braces.
    EXPECT_TRUE(QRegularExpression(R"(^\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\}$)").match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(fWindow->Stored("Series", id, "Serie_Validation_Code"), "BCDF239");
    EXPECT_EQ(fWindow->Stored("Series", id, "Serie_Closed"), "0");
    // Stored puts its column text into the SQL as is, so coalesce turns a NULL LastNumber into the
    // text "null".
    EXPECT_EQ(fWindow->Stored("Series", id, "coalesce(Serie_LastNumber, 'null')"), "null");
}

// The stores view hides its read-only Id column and allows no typing in Branch_Name. Insert there
// leaves the dataset in browse mode with the fixture's two stores. The series view uses another
// grid, removes the stores grid, shows Serie_Closed as a check box and puts a bracketed part after
// the caption in the title.
TEST_F(SetupWindow, EachViewShowsItsColumns)
{
    Form().btnBranchesClick();
    EXPECT_EQ(fWindow->Grid().objectName(), "BranchesGrid");
    EXPECT_EQ(VisibleColumns(),
              QStringList({"Branch_Code", "Branch_Name", "InvoiceSerieTemplate", "CreditNoteSerieTemplate"}));
    EXPECT_EQ(fWindow->Grid().Columns()[0].fFieldName, "Id");
    EXPECT_TRUE(fWindow->Grid().Columns()[0].fReadOnly);
    EXPECT_FALSE(fWindow->Type("Branch_Name", "X"));   // shown, not edited
    Key(Qt::Key_Insert);                               // the stores are edited in place only
    EXPECT_EQ(Form().quBranches.State(), dsBrowse);
    EXPECT_EQ(Form().quBranches.RecordCount(), 2);

    Form().btnSeriesClick();
    EXPECT_EQ(fWindow->Grid().objectName(), "Grid");
    EXPECT_EQ(VisibleColumns(), QStringList({"Serie_Code", "Serie_Validation_Code", "Serie_LastNumber", "Serie_Closed",
                                             "Serie_LastDate"}));
    EXPECT_EQ(fWindow->Grid().ColumnByName("Serie_Closed")->fEditor, ceCheckBox);
    EXPECT_FALSE(Form().findChild<TDBGrid*>("BranchesGrid"));
    EXPECT_TRUE(Form().windowTitle().startsWith(TfrmMain::Caption + " ["));
}

// Each template case makes Post throw the abort ("Operation aborted"), while the message shown
// names the field before the template check's text. An empty template gets its own "Please enter"
// message instead. Then code 001, which store 001 already has, is refused by the database itself.
TEST_F(SetupWindow, BranchChecksAndTheDatabaseRefusal)
{
    Form().btnBranchesClick();
    TEditDataset& branches = Form().quBranches;
    fWindow->SelectRow("Branch_Code", "002");
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "NC{{YYYY}}B", "Please enter an Invoice Serie Template"},
        {"FR{{YYYY}}B", "", "Please enter an Credit Note Serie Template"},
        {"FR{{HH}}", "NC{{YYYY}}B", "Invoice Serie Template:{{hh}} is not a valid placeholder"},
        {"FR{{YYYY}}B", "FR_A", "Credit Note Serie Template:Character _ is not valid in a Serie"},
    };
    for (const auto& [invoice, creditNote, expected] : cases) {
        branches.Edit();
        Set(branches, "InvoiceSerieTemplate", invoice);
        Set(branches, "CreditNoteSerieTemplate", creditNote);
        EXPECT_EQ(ErrorOf([&] { branches.Post(); }), "Operation aborted");
        EXPECT_EQ(fWindow->LastError(), expected);
        branches.Cancel();
    }

    ASSERT_TRUE(fWindow->Type("Branch_Code", "001"));   // the other store's code
    fWindow->SelectRow("Branch_Code", "001");
    EXPECT_TRUE(fWindow->LastError().contains("UNIQUE", Qt::CaseInsensitive)) << fWindow->LastError().toStdString();
    // After the refusal the dataset stays in edit on B2 with the typed code, and switching views
    // is refused until Escape cancels the edit.
    EXPECT_EQ(branches.State(), dsEdit);   // the grid stays on the row with what was typed
    EXPECT_EQ(Field(branches, "Id"), "B2");
    EXPECT_EQ(Field(branches, "Branch_Code"), "001");
    Form().btnSeriesClick();   // nor does the view change
    EXPECT_EQ(fWindow->Grid().objectName(), "BranchesGrid");
    Key(Qt::Key_Escape);
    EXPECT_EQ(Field(branches, "Branch_Code"), "002");
    Form().btnSeriesClick();
    EXPECT_EQ(fWindow->Grid().objectName(), "Grid");
}

// Answers are queued ahead of the click. Refusing the first question asks once, and accepting it
// then refusing the warning asks twice, so the two rounds record three questions and store
// nothing. Two yes answers close S2, and a second click is refused because it is already closed.
TEST_F(SetupWindow, ClosingAsksTwiceAndStoresOne)
{
    Form().btnSeriesClick();
    fWindow->SelectRow("Serie_Code", "FR2024A");   // used: it may still be closed
    QPushButton* close = Button("Close");
    for (bool first : {false, true}) {
        fWindow->fShown.AnswerNext(first);
        if (first)
            fWindow->fShown.AnswerNext(false);
        close->click();
        EXPECT_EQ(fWindow->Stored("Series", "S2", "Serie_Closed"), "0");
        EXPECT_EQ(Series().State(), dsBrowse);
    }
    EXPECT_EQ(fWindow->fShown.Questions(),
              std::vector<QString>({"Close serie [FR2024A]?", "Close serie [FR2024A]?",
                                    "This operation is final. It cannot be reverted.\r\nDo you really want to close "
                                    "the serie [FR2024A]?"}));
    fWindow->fShown.AnswerNext(true);
    fWindow->fShown.AnswerNext(true);
    close->click();
    EXPECT_EQ(fWindow->Stored("Series", "S2", "Serie_Closed"), "1");
    EXPECT_EQ(fWindow->LastError(), "");
    close->click();
    EXPECT_EQ(fWindow->LastError(), "Serie already closed");
}

TEST_F(SetupWindow, AFailedCloseLeavesTheSeriesOpen)
{
    Form().btnSeriesClick();
    fWindow->SelectRow("Serie_Code", "FT2024A");
    // The till's change is made behind the window, so the row the window read no longer matches
    // the database when the close is stored.
    fRegistry.Execute("update Series set Serie_LastNumber=1 where Id='S1'");   // a till issues a document
    fWindow->fShown.AnswerNext(true);
    fWindow->fShown.AnswerNext(true);
    Button("Close")->click();
    EXPECT_EQ(fWindow->LastError(), TEditDataset::RecordChangedMessage);
    EXPECT_EQ(Series().State(), dsBrowse);
    EXPECT_EQ(Field(Series(), "Serie_Closed"), "0");
    // The failed close reads the row again, so the till's LastNumber 1 is shown while the series
    // stays open.
    EXPECT_EQ(Field(Series(), "Serie_LastNumber"), "1");   // read again
    EXPECT_EQ(fWindow->Stored("Series", "S1", "Serie_Closed"), "0");
}

// A used series (S2) and a closed one (S3) accept no typing and no delete. The Delete button and
// Ctrl+Delete both show the refusal without asking any question, and even a direct Delete on the
// dataset aborts. The count stays at the three fixture series.
TEST_F(SetupWindow, UsedAndClosedSeriesAreNeitherEditedNorDeleted)
{
    Form().btnSeriesClick();
    QPushButton* remove = Button("Delete");
    for (auto [code, message] :
         {std::pair{"FR2024A", "Cannot delete a used Serie"}, std::pair{"NC2023A", "Cannot delete a closed Serie"}}) {
        fWindow->SelectRow("Serie_Code", code);
        EXPECT_FALSE(fWindow->Type("Serie_Code", "X")) << code;
        EXPECT_FALSE(Form().SeriesCanEditCell(0, int(Series().FieldNames().indexOf("Serie_Validation_Code"))));
        remove->click();
        EXPECT_EQ(fWindow->LastError(), message);
        Key(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(fWindow->LastError(), message);
        EXPECT_TRUE(fWindow->fShown.Questions().empty());
        EXPECT_EQ(ErrorOf([&] { Series().Delete(); }), "Operation aborted");   // the dataset's own guard
        EXPECT_EQ(Series().RecordCount(), 3);
    }
    // Changed by a program of its own, a used or closed series is still refused.
    for (auto [code, message] :
         {std::pair{"FR2024A", "Cannot modify a used Serie"}, std::pair{"NC2023A", "Cannot modify a closed Serie"}}) {
        fWindow->SelectRow("Serie_Code", code);
        Series().Edit();
        Set(Series(), "Serie_Validation_Code", "BCDF299");
        EXPECT_EQ(PostResult(), message);
        Series().Cancel();
    }

    // Only the open, unused S1 can be deleted. It needs one yes, after which Stored no longer
    // finds its Id.
    fWindow->SelectRow("Serie_Code", "FT2024A");   // open: deleted after one question
    fWindow->fShown.AnswerNext(true);
    remove->click();
    EXPECT_EQ(fWindow->fShown.Questions().back(), "Delete serie [FT2024A]?");
    EXPECT_EQ(fWindow->Stored("Series", "S1", "Id"), "(gone)");
}

// The edit is typed and committed to the cell but not posted. The till's update lands before the
// row is left, so the post on leaving the row finds the row changed and keeps what was typed.
TEST_F(SetupWindow, ARowTheTillsAdvancedIsRefusedAndReadOnlyOnceShownAgain)
{
    Form().btnSeriesClick();
    fWindow->SelectRow("Serie_Code", "FT2024A");
    ASSERT_TRUE(fWindow->Type("Serie_Validation_Code", "bcdf299"));
    fRegistry.Execute("update Series set Serie_LastNumber=1 where Id='S1'");
    fWindow->SelectRow("Serie_Code", "FR2024A");
    EXPECT_EQ(fWindow->LastError(), TEditDataset::RecordChangedMessage);
    EXPECT_EQ(Field(Series(), "Serie_Validation_Code"), "BCDF299");
    // Escape cancels the edit and reads the row again from the database.
    Key(Qt::Key_Escape);   // reads the row again
    EXPECT_EQ(Field(Series(), "Serie_LastNumber"), "1");
    // Showing the series again reloads them. S1 now has a LastNumber, so it counts as used and its
    // cells are read-only.
    Form().btnSeriesClick();
    fWindow->SelectRow("Serie_Code", "FT2024A");
    EXPECT_FALSE(fWindow->Type("Serie_Code", "X"));
}

// The new row follows the three fixture series, so it sits at row 3. A failing check on leaving it
// keeps the grid there in insert state and refuses to close the window until Escape drops the row.
TEST_F(SetupWindow, ANewRowThatFailsItsChecksKeepsTheGridOnIt)
{
    Form().btnSeriesClick();
    Button("New")->click();
    ASSERT_EQ(Series().State(), dsInsert);
    ASSERT_TRUE(fWindow->Type("Serie_Code", "-ft"));
    fWindow->SelectRow("Serie_Code", "FT2024A");
    EXPECT_EQ(fWindow->LastError(), "Serie Code cannot start with a separator char");
    EXPECT_EQ(fWindow->Grid().currentIndex().row(), 3);
    EXPECT_EQ(Series().State(), dsInsert);
    EXPECT_FALSE(Form().close());   // the window stays open too
    Key(Qt::Key_Escape);            // drops the new row
    EXPECT_EQ(Series().RecordCount(), 3);
    EXPECT_TRUE(Form().close());
}

// With aEnter false the cell's editor stays open. Closing the window must commit the editor and
// post the row through the same checks: a failure keeps the window open with the typed text, and a
// valid code is stored on close.
TEST_F(SetupWindow, ClosingWhileACellIsTypedPostsItThroughTheChecks)
{
    // Closing from the title bar or with Alt+F4 leaves the focus in the cell's editor.
    Form().btnSeriesClick();
    fWindow->SelectRow("Serie_Code", "FT2024A");
    ASSERT_TRUE(fWindow->Type("Serie_Code", "-ft", false));
    EXPECT_FALSE(Form().close());
    EXPECT_EQ(fWindow->LastError(), "Serie Code cannot start with a separator char");
    EXPECT_EQ(Series().State(), dsEdit);
    EXPECT_EQ(Field(Series(), "Serie_Code"), "-FT");   // what was typed is still there to be put right
    EXPECT_EQ(fWindow->Stored("Series", "S1", "Serie_Code"), "FT2024A");

    ASSERT_TRUE(fWindow->Type("Serie_Code", "ft2024z", false));
    EXPECT_TRUE(Form().close());
    EXPECT_EQ(fWindow->Stored("Series", "S1", "Serie_Code"), "FT2024Z");
}

// Without switches the connection goes to localhost and TillaryRegistry. The /DS and /DB switches
// are read whatever their case, and their values are taken whole, commas and semicolons included.
// Each case uses integrated security with no user name.
TEST(SetupConnection, TheFixedStringOrTheSwitches)
{
    struct Case
    {
        QStringList switches;
        const char* source;
        const char* database;
    };
    const Case cases[] = {
        {{}, "localhost", "TillaryRegistry"},
        {{"/DS=SRV1"}, "SRV1", "TillaryRegistry"},
        {{"/ds=SRV1,1433", "/DB=Reg;Test"}, "SRV1,1433", "Reg;Test"},
    };
    for (const Case& c : cases) {
        TScriptedSqlServer server;
        TCommandLineScope commandLine(c.switches);
        tTK_Application application;
        TfrmMain form;
        ASSERT_TRUE(form.Started());
        EXPECT_EQ(server.LastSettings().fDataSource, c.source);
        EXPECT_EQ(server.LastSettings().fDatabase, c.database);
        EXPECT_TRUE(server.LastSettings().fIntegratedSecurity);
        EXPECT_TRUE(server.LastSettings().fUserId.isEmpty());
    }
    TCommandLineScope none({});
    EXPECT_EQ(RegistryConnectionString(),
              "Provider=MSOLEDBSQL.1;Data Source=localhost;Initial Catalog=TillaryRegistry;Persist Security "
              "Info=True;Integrated Security=SSPI;");
}

// A refused connection leaves the form not started, with the driver's text as the only message
// shown.
TEST(SetupConnection, AFailedConnectionShowsTheDriversMessage)
{
    TScriptedSqlServer server;
    server.RefuseConnection("Login failed for user 'X'.");
    TRecordingPresenter shown;
    TCommandLineScope commandLine({});
    TfrmMain form;
    EXPECT_FALSE(form.Started());
    ASSERT_EQ(shown.Messages().size(), 1u);
    EXPECT_EQ(shown.Messages()[0].second, "Login failed for user 'X'.");
}

TEST(SetupConnection, AMissingRegistryFileIsNeverCreated)
{
    QTemporaryDir dir;
    TRecordingPresenter shown;
    TCommandLineScope commandLine({"/DS=sqlite", "/DB=missing.db"});
    {
        TCurrentDirScope here(dir.path());
        TfrmMain form;
        // The form lives inside the directory scope, so the file is looked for in the temporary
        // directory. The check at the end then proves no empty file was made there.
        EXPECT_FALSE(form.Started());
    }
    ASSERT_EQ(shown.Messages().size(), 1u);
    EXPECT_EQ(shown.Messages()[0].second, "Database file \"missing.db\" not found");
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.db")));
}

// On SQL Server the uniqueness checks are sent with their values written into the text. An edited
// row leaves its own Id out of the count, while a new row has no Id clause. The update's where
// clause carries the row's read values (LastNumber null, Closed, old code), so a row changed
// meanwhile matches nothing. After the update the row is read again by its key.
TEST(SetupConnection, UniquenessIsAskedOfSqlServerInItsOwnWords)
{
    TScriptedSqlServer server;
    TCommandLineScope commandLine({});
    TRecordingPresenter shown;
    TfrmMain form;
    const TScriptedRows row{{"Id", "Serie_Code", "Serie_Validation_Code", "Serie_LastNumber", "Serie_Closed"},
                            {{"S1", "FT1", "BCDF234", QVariant(), false}}};
    const TScriptedRows none{{"Num"}, {{0}}};
    server.Expect("select * from Series", row);
    form.btnSeriesClick();

    server.Expect("select Num=Count(*) from Series where Serie_Validation_Code='BCDF234' and Id<>'S1'", none)
        .Expect("select Num=Count(*) from Series where Serie_Code='FT2' and Id<>'S1'", none)
        .Expect("update Series set [Serie_Code]=:v1 where [Id]=:o0 and [Serie_LastNumber] is null and "
                "[Serie_Closed]=:o4 and [Serie_Code]=:o1",
                {{"n"}, {{1}}})
        .Expect("select * from Series where [Id]=:k0", row);
    form.quSeries.Edit();
    form.quSeries.FieldByName("Serie_Code").SetValue("FT2");
    form.quSeries.Post();

    server.Expect("select Num=Count(*) from Series where Serie_Validation_Code='BCDF234'", {{"Num"}, {{1}}});
    // The validation code count of 1 equals an existing row, so the post aborts with the "already
    // used" message.
    form.quSeries.Append();   // a new row has no Id to leave out
    form.quSeries.FieldByName("Serie_Code").SetValue("FT3");
    form.quSeries.FieldByName("Serie_Validation_Code").SetValue("BCDF234");
    EXPECT_EQ(ErrorOf([&] { form.quSeries.Post(); }), "Operation aborted");
    EXPECT_EQ(shown.Messages().back().second, "The Serie Validation Code has already been used");
}

}
