// The document selection window, offscreen, on a sample back office with two documents the driver
// refuses, and the reference driver in the drivers folder; and the program run in batch.
#include "DBGrid.h"
#include "Dataset.h"
#include "DbCommand.h"
#include "DocRegisterSupport.h"
#include "ScriptedSqlServer.h"
#include "TestSupport.h"
#include "uSAFTPTManualDocs01.h"
#include "uSAFTPTManualDocs01_Batch.h"
#include "uSampleBackOffice.h"
#include "uSampleRegistry.h"
#include "uTK_Base.h"
#include "uTK_Base_VCL.h"
#include "uTK_Mercalto.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QStringList kWaiting = {"001-FRM-2024-0000001", "001-NCM-2024-0000001", "001-FRD-2024-0000001",
                              "001-NCD-2024-0000001", "001-FRM-2024-0000100", "001-FRD-2024-0000101"};

struct tRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class DocRegisterWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fCurrent.emplace(fDir.path());
        qputenv("SAFT_WINDOWS_DIR", QFile::encodeName(fDir.path()));
        tkSampleBackOfficeOptions options;
        options.FileName = Path("bo.db");
        options.IniDir = fDir.path();
        options.Faulty = 2;
        MakeSampleBackOffice(options);
        // The reference driver validates only, and needs no registry.
        Configure(QStringLiteral("FP=RefFiscalDriver;FPLayout=R1;FPMode=VALIDATE"));
        fApplication = std::make_unique<tTK_Application>();
        fApplication->ChangeLogDirectory(Path("logs"));
    }
    void TearDown() override { qunsetenv("SAFT_WINDOWS_DIR"); }

    QString Path(const char* aName) const { return fDir.filePath(QString::fromLatin1(aName)); }

    // A connection of the test's own to the back office; not the program's.
    std::unique_ptr<tTK_MercaltoProxy> Connect()
    {
        auto proxy = std::make_unique<tTK_MercaltoProxy>();
        proxy->SetDataSource(QStringLiteral("sqlite"));
        proxy->SetDbName(Path("bo.db"));
        EXPECT_TRUE(proxy->Connect()) << proxy->ConnectionError().toStdString();
        return proxy;
    }
    void Execute(const char* aSql) { Connect()->ExecuteSQLCommand(QString::fromUtf8(aSql)); }
    // How many receipts a registry holds.
    static int Receipts(const QString& aRegistry)
    {
        TDbConnection connection;
        connection.SetConnectionString("Data Source=sqlite;Initial Catalog=" + aRegistry + ';');
        connection.Open();
        TDataset rows(connection);
        rows.SetSQL(QStringLiteral("select count(*) as n from Receipts"));
        rows.Open();
        return rows.FieldByName(QStringLiteral("n")).AsInteger();
    }
    // The driver's parameters in the back office's configuration.
    void Configure(const QString& aParAddGPCsh)
    {
        Connect()->ExecuteSQLCommand(QStringLiteral("update elcfv00f set cvval=:v where cvvar='Cfg_ParAddGPCsh'"),
                                     {MakeSQLParam("v", aParAddGPCsh)});
    }

    // The window's start, as the program makes it.
    void Open() { fForm.FormCreate(); }

    TDBGrid& Grid() { return *fForm.grdMain; }
    int Rows() { return Grid().model()->rowCount(); }
    QStringList Column(const char* aField)
    {
        QStringList texts;
        for (int row = 0; row < Rows(); ++row)
            texts << Grid().model()->index(row, Grid().ViewColumn(QString::fromLatin1(aField))).data().toString();
        return texts;
    }
    // One letter a row: t ticked and selected, - neither, anything else shows the mismatch.
    QString Ticks()
    {
        QString ticks;
        for (int row = 0; row < Rows(); ++row) {
            const bool ticked = Grid().CheckBoxState(row);
            ticks += ticked == Grid().RowSelected(row) ? (ticked ? u't' : u'-') : (ticked ? u'T' : u'S');
        }
        return ticks;
    }
    QStringList Errors() const
    {
        QStringList texts;
        for (const auto& [kind, text] : fShown.Messages())
            texts << text;
        return texts;
    }

    // The program itself, as a scheduled run starts it: no display.
    tRun RunProgram(const QStringList& aArguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DOCREGISTER_EXE), aArguments);
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QTemporaryDir fDir;
    std::optional<TCurrentDirScope> fCurrent;
    TCommandLineScope fCommandLine{{}};
    TRecordingPresenter fShown;
    std::unique_ptr<tTK_Application> fApplication;
    TfrmMain fForm;
};

}

TEST_F(DocRegisterWindowTest, ListsTheWaitingManualAndRecoveryDocumentsOldestFirst)
{
    EXPECT_EQ(fForm.size(), QSize(744, 546));
    Open();
    ASSERT_TRUE(fForm.Loaded());
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_TRUE(fForm.windowTitle().startsWith(TfrmMain::Caption + u' '));
    // Neither the registered (status 01), the deleted nor the ordinary document is listed.
    EXPECT_EQ(Column("Id"), kWaiting);
    QStringList headers;
    for (int column = 0; column < Grid().model()->columnCount(); ++column)
        headers << Grid().model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"", "Id", "Date", "Original Invoice Number", "Total Amount", "Customer",
                                    "Customer VAT Code"}));
    EXPECT_EQ(Column("dtdat")[0], ShortDateText(TDateTime::EncodeDate(2024, 6, 3)));
    EXPECT_EQ(Column("DTNRF")[1], "NC MAN2024/1");
    EXPECT_EQ(Column("dttot")[1], FormatText("%m", {QVariant::fromValue(Currency::Parse(QStringLiteral("6.49")))}));
    EXPECT_EQ(Grid().model()->index(1, Grid().ViewColumn("dttot")).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(Column("VATCode")[1], "PT508123453");
    // The recovered invoice has no customer.
    EXPECT_EQ(Column("daraf")[2] + Column("VATCode")[2], "");
    EXPECT_EQ(Ticks(), "------");

    // Only the boxes can be changed.
    for (int column = 0; column < Grid().model()->columnCount(); ++column) {
        const Qt::ItemFlags flags = Grid().model()->index(0, column).flags();
        EXPECT_EQ(bool(flags & Qt::ItemIsUserCheckable), column == 0) << column;
        EXPECT_FALSE(flags & Qt::ItemIsEditable) << column;
    }

    // The grid keeps its distances when the window grows; the button stays in the corner.
    fForm.show();
    EXPECT_EQ(Grid().geometry(), QRect(8, 8, 728, 497));
    EXPECT_EQ(fForm.Button1->geometry(), QRect(661, 513, 75, 25));
    fForm.resize(900, 600);
    EXPECT_EQ(Grid().geometry(), QRect(8, 8, 884, 551));
    EXPECT_EQ(fForm.Button1->geometry(), QRect(817, 567, 75, 25));
}

TEST_F(DocRegisterWindowTest, WithoutManualOrRecoveryTypesTheListIsEmpty)
{
    Execute("delete from anper00f");
    Open();
    EXPECT_TRUE(fForm.Loaded());
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_EQ(Rows(), 0);
}

TEST_F(DocRegisterWindowTest, TheHeaderBoxTicksAndSelectsEveryRowAndARowBoxItsRow)
{
    Open();
    QHeaderView& header = *Grid().horizontalHeader();
    const QPoint headerBox(header.sectionViewportPosition(0) + header.sectionSize(0) / 2, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, headerBox);
    EXPECT_EQ(Ticks(), "tttttt");
    EXPECT_TRUE(Grid().CheckBoxState(TDBGrid::HeaderRow));

    // As the view hands a click on a row's box to the model.
    EXPECT_TRUE(Grid().model()->setData(Grid().model()->index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(Ticks(), "tt-ttt");
    Grid().ClickCheckBox(2);
    EXPECT_EQ(Ticks(), "tttttt");

    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, headerBox);
    EXPECT_EQ(Ticks(), "------");
}

TEST_F(DocRegisterWindowTest, ASecondCopyIsLockedOut)
{
    // The first copy: a session of this process holding the lock of the tests and of the program.
    std::unique_ptr<tTK_MercaltoProxy> first = Connect();
    ASSERT_TRUE(first->ApplicativeLock(lt_Program, GetExeBaseName(), 0));
    ASSERT_TRUE(first->ApplicativeLock(lt_Program, QStringLiteral("docregister"), 0));
    Open();
    EXPECT_FALSE(fForm.Loaded());
    EXPECT_EQ(Rows(), 0);
    ASSERT_EQ(Errors().size(), 2u) << Errors().join(u'\n').toStdString();
    EXPECT_TRUE(Errors()[0].contains(QString::fromUtf8("Programma già in uso"))) << Errors()[0].toStdString();
    EXPECT_EQ(Errors()[1], TfrmMain::ConnectError);
    EXPECT_FALSE(fForm.Button1->isEnabled());

    // The program in another process is locked out by this one.
    const tRun second = RunProgram({"/BATCH", "/ALL"});
    EXPECT_EQ(second.exitCode, be_Failed);
    EXPECT_TRUE(second.err.contains(QString::fromUtf8("Programma già in uso"))) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("docregister: " + TfrmMain::ConnectError));
    EXPECT_TRUE(second.out.endsWith("0 registered, 0 already registered, 0 refused\n")) << second.out.toStdString();
}

TEST_F(DocRegisterWindowTest, WithNothingTickedEnterOpensTheDriverAndSendsNothing)
{
    Open();
    QTest::keyClick(&Grid(), Qt::Key_Return);
    EXPECT_TRUE(fForm.LastPass().Opened);
    EXPECT_EQ(fForm.LastPass().Validated + fForm.LastPass().Refused, 0);
    EXPECT_EQ(fForm.lblPass->text(), "0 validated, not registered, 0 refused");
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(TfrmMain::PacketCopyFileName()));
}

TEST_F(DocRegisterWindowTest, ARefusalDoesNotStopThePassAndASentDocumentIsNeverSentTwice)
{
    // The document with a wrong total comes first.
    Execute("update dotes00f set dtdat='2024-06-01T00:00:00.000' where dtndo=100");
    Open();
    ASSERT_EQ(Column("Id").mid(0, 2), (QStringList{"001-FRM-2024-0000100", "001-FRM-2024-0000001"}));
    Grid().ClickCheckBox(0);
    Grid().ClickCheckBox(1);
    fForm.Button1Click();
    EXPECT_EQ(fForm.LastPass().Validated, 1);
    EXPECT_EQ(fForm.LastPass().Refused, 1);
    EXPECT_EQ(fForm.lblPass->text(), "1 validated, not registered, 1 refused");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].startsWith("Error in Processing Receipt: Receipt not valid: "))
        << Errors()[0].toStdString();
    EXPECT_EQ(Ticks(), "t-----");

    fForm.Button1Click();
    EXPECT_EQ(fForm.LastPass().Validated, 0);
    EXPECT_EQ(fForm.LastPass().Refused, 1);
}

TEST_F(DocRegisterWindowTest, AnErrorEndsThePassAndGivesTheWindowBack)
{
    Open();
    Grid().ClickCheckBox(TDBGrid::HeaderRow);
    // Runs whenever the pass lets the window process its events, until the first document is sent.
    struct
    {
        bool fButton = true;
        bool fBoxes = true;
        bool fWaiting = false;
    } during;
    std::function<void()> meanwhile = [&] {
        during = {fForm.Button1->isEnabled(), fForm.grdMainCanEditCell(3, 0), fApplication->Wait().Started()};
        fForm.Button1->click();
        Grid().ClickCheckBox(3);
        if (fForm.LastPass().Validated == 0) {
            QMetaObject::invokeMethod(&fForm, meanwhile, Qt::QueuedConnection);
            return;
        }
        // The packet's copy cannot be written from now on: a folder takes its name.
        EXPECT_TRUE(QFile::remove(TfrmMain::PacketCopyFileName()));
        EXPECT_TRUE(QDir().mkpath(TfrmMain::PacketCopyFileName()));
    };
    QMetaObject::invokeMethod(&fForm, meanwhile, Qt::QueuedConnection);
    EXPECT_TRUE(ErrorOf([&] {
                    fForm.Button1Click();
                }).startsWith("Unable to write the file " + QDir::toNativeSeparators(Path("logs/xml.xml")) + ": "));
    EXPECT_FALSE(during.fButton);
    EXPECT_FALSE(during.fBoxes);
    EXPECT_TRUE(during.fWaiting);
    EXPECT_EQ(fForm.LastPass().Validated, 1);
    EXPECT_EQ(fForm.lblPass->text(), "1 validated, not registered, 0 refused");
    EXPECT_EQ(Ticks(), "-ttttt");
    EXPECT_FALSE(fApplication->Wait().Started());
    EXPECT_TRUE(fForm.Button1->isEnabled());
    EXPECT_TRUE(fForm.grdMainCanEditCell(3, 0));
}

// A nightly run over documents registered before registers none twice: it counts them as registered
// already, and ends well when every document is registered, now or before. A driver that cannot register
// says so at its opening; one asked to validate only is told apart, and the run does not end well.
TEST_F(DocRegisterWindowTest, TheBatchCountsWhatWasRegisteredNowOrBeforeAndWhatWasRefused)
{
    tkSampleRegistryOptions registry;
    registry.FileName = Path("registry.db");
    registry.ReceiptCount = 20;
    registry.WriteIniFile = false;
    ASSERT_EQ(MakeSampleRegistry(registry).Receipts, 20);
    const QString registering = "FP=RefFiscalDriver;FPLayout=R1;FPRegistry=" + registry.FileName;
    const QString validating = QStringLiteral("FP=RefFiscalDriver;FPLayout=R1;FPMode=VALIDATE");
    const struct
    {
        QString fParameters;
        const char* fRemove;   // from the back office first
        int fExitCode;
        const char* fLastLine;
    } passes[] = {
        {"FP=RefFiscalDriver;FPLayout=R1", nullptr, be_Failed, "0 registered, 0 already registered, 0 refused\n"},
        {validating, nullptr, be_Failed, "4 validated, not registered, 2 refused\n"},
        {registering, nullptr, be_Failed, "4 registered, 0 already registered, 2 refused\n"},
        {registering, nullptr, be_Failed, "0 registered, 4 already registered, 2 refused\n"},
        {registering, "delete from dotes00f where dtndo>=100", be_Done,
         "0 registered, 4 already registered, 0 refused\n"},
        {validating, nullptr, be_Validated, "4 validated, not registered, 0 refused\n"},
    };
    for (const auto& k : passes) {
        Configure(k.fParameters);
        if (k.fRemove)
            Execute(k.fRemove);
        QString text;
        QTextStream out(&text);
        TfrmMain form;
        form.FormCreate();
        EXPECT_EQ(RunBatchRegistration(form, out), k.fExitCode) << k.fLastLine;
        EXPECT_TRUE(text.endsWith(QString::fromLatin1(k.fLastLine))) << k.fLastLine << text.toStdString();
        // The window shows the same counts, once the driver opened.
        EXPECT_EQ(form.lblPass->text(),
                  form.LastPass().Opened ? QString::fromLatin1(k.fLastLine).trimmed() : QString());
    }
    EXPECT_TRUE(Errors()[0].startsWith("Registry: none named (parameter REGISTRY)")) << Errors()[0].toStdString();
    // The registry holds each document once.
    EXPECT_EQ(Receipts(registry.FileName), 24);
}

TEST_F(DocRegisterWindowTest, TheProgramTellsWhatIsWrongWithItsCommandLine)
{
    const struct
    {
        QStringList fArguments;
        int fExitCode;
        const char* fOut;
        const char* fErr;
    } cases[] = {
        {{"/?"}, be_Done, "Usage: docregister /BATCH /ALL", ""},
        {{"/BATCH"}, be_BadCommandLine, "", "docregister: A batch run registers every document waiting: give /ALL"},
        {{"/batch", "/all", "/STORE=1"}, be_BadCommandLine, "", "docregister: Unknown argument \"/STORE=1\""},
    };
    for (const auto& k : cases) {
        const tRun run = RunProgram(k.fArguments);
        EXPECT_EQ(run.exitCode, k.fExitCode) << run.err.toStdString();
        EXPECT_EQ(run.out.left(qstrlen(k.fOut)), QString::fromLatin1(k.fOut));
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(k.fErr))) << run.err.toStdString();
    }
}

TEST(DocRegisterWindowStatements, TheDocumentTypesReadDecideTheSelection)
{
    TScriptedSqlServer server;
    TScriptedProxy proxy(server);
    // A later type of a kind takes the place of an earlier one; other kinds are passed over.
    server.Expect(QStringLiteral("select *,dbo.fn_RtvAnper('TBTDO00F',tddoc,1001,1) as DocType from tbtdo00f where "
                                 "dbo.fn_RtvAnper('TBTDO00F',tddoc,1001,1)<>''"),
                  {{"TDDOC", "TDRFE", "DocType"},
                   {{"FM", "TD01", "M"},
                    {"NM", "TD04", "M"},
                    {"FD", "TD01", "D"},
                    {"GT", "TD02", "M"},
                    {"N'D", "TD04", "D"},
                    {"FD2", "TD01", "D"}}});
    TfrmMain form;
    form.ReadDocumentTypes();
    EXPECT_EQ(form.SelectionQuery(),
              "select dtneg+'-'+dttdo+'-'+dtpdo+'-'+dbo.fn_MStr(dtndo,7,0,'N','') as Id,dtdat,daraf,dttot,dtnrf, "
              "dasiv+daciv as VatCode, dtneg,dttdo,dtpdo,dtndo from dotes00f left join doana00f on dtneg=daneg and "
              "dttdo=datdo and dtpdo=dapdo and dtndo=dando and isnull(doana00f.annullato,'')<>'S' where dttdo in "
              "('FM','NM','FD2','N''D') and isnull(dotes00f.annullato,'')<>'S' and dtsta='00' order by dtdat");
}
