/*
 * Checks the application object tTK_Application and its helpers. The tests cover where and what it
 * logs, the command-line run-mode switches, messages by language, the version table, the setup
 * store, nested stopwatches, unhandled errors, single-instance mode, batch-mode user messages and
 * the wait window. AppFixture gives a test its own command line, log folder and timer owner, and
 * reads the log only after destroying the application object. Tests that throw from timers run the
 * Qt main loop and end it with a timed exit.
 */
#include "Exception.h"
#include "TestSupport.h"
#include "uTK_Base.h"
#include "uTK_Base_VCL.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// The global application object with its log in a folder of the test's own.
struct AppFixture
{
    // Members are built in declaration order, so the command line scope is in place before the
    // application object reads it; the log then moves to the private folder.
    explicit AppFixture(const QStringList& aParameters = {})
        : args(aParameters), app(std::make_unique<tTK_Application>())
    {
        app->ChangeLogDirectory(tmp.path());
    }
    // The log is complete once the application object is gone.
    QStringList CloseAndReadLog()
    {
        app.reset();
        // Log lines end in CR LF; SkipEmptyParts drops the empty piece after the last one.
        return QString::fromUtf8(ReadFileBytes(tmp.filePath(GetExeBaseName() + ".log")))
            .split("\r\n", Qt::SkipEmptyParts);
    }
    // Declared first, so the folder is removed last, after the application object has closed its
    // log.
    QTemporaryDir tmp;
    TCommandLineScope args;
    std::unique_ptr<tTK_Application> app;
    QObject timers;   // owns the test's pending timers: none outlives the test
};
}

TEST(Application, LogsBesideTheExecutableByDefault)
{
    tTK_Application app;
    // By default the log sits in LogFiles under the executable's folder and takes the executable's
    // base name.
    EXPECT_EQ(app.GetLogFileName(), GetExeDir() + "LogFiles/" + GetExeBaseName() + ".log");
    EXPECT_EQ(GetExeBaseName(), "framework_tests");
    // TKApplication answers the application object just built.
    EXPECT_EQ(TKApplication(), &app);
}

TEST(Application, RunModeSwitches)
{
    struct Case
    {
        QStringList args;
        bool batch, debug, test;
    };
    // Switch names ignore case and take a value after : or =. /BATCHX and /TESTING are other names
    // and set nothing, while /batch alone sets batch mode.
    const Case cases[] = {
        {{"/batch"}, true, false, false},
        {{"/BATCH:1", "/Test=1"}, true, false, true},
        {{"/BATCH=yes", "/DEBUG"}, true, true, false},
        {{"/BATCHX", "/TESTING"}, false, false, false},
    };
    for (const Case& c : cases) {
        TCommandLineScope args(c.args);
        tTK_Application app;
        EXPECT_EQ(app.IsBatch(), c.batch) << c.args.join(' ').toStdString();
        EXPECT_EQ(app.IsDebug(), c.debug);
        EXPECT_EQ(app.IsTest(), c.test);
    }
}

TEST(Application, LogKeepsTheLastErrorAndRelativeLogDirectoriesGoBelowLogFiles)
{
    QStringList lines;
    {
        AppFixture f;
        f.app->Log(let_info, "started");
        f.app->Log(let_error, "failed once");
        f.app->Log(let_info, "later");
        // An info entry after an error leaves LastError as it was.
        EXPECT_EQ(f.app->LastError(), "failed once");
        // Only the file name is kept; the new file goes in the current log folder.
        f.app->ChangeLogFilename("/elsewhere/renamed.txt");
        EXPECT_EQ(f.app->GetLogFileName(), f.tmp.filePath("renamed.txt"));
        // Back to the first file, which receives the later lines.
        f.app->ChangeLogFilename(GetExeBaseName() + ".log");
        f.app->Log(let_info, "back");
        {
            tTK_Application other;
            // A relative directory goes below LogFiles beside the executable.
            other.ChangeLogDirectory("sub");
            EXPECT_EQ(other.GetLogDirectory(), GetExeDir() + "LogFiles/sub");
        }
        lines = f.CloseAndReadLog();
    }
    // The four lines are started, the error, later and back; the error line carries an ERROR
    // label.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].endsWith(" - ERROR - failed once"));
    EXPECT_TRUE(lines[3].endsWith(" - back"));
}

TEST(Application, MessagesByLanguageThenDefaultThenIdentifier)
{
    AppFixture f;
    // Lines may end in CR LF or LF. Text after a second colon is dropped, and of two entries for
    // one key and language the first counts.
    f.app->LoadMessages("it.Hello %s:Ciao %s:ignored\r\nHello %s.en:Hi %s\nit.Hello %s:second wins not\n");
    // With no language and no default set, the identifier itself formats the result.
    EXPECT_EQ(f.app->GetMessage("Hello %s", {"you"}), "Hello you");
    f.app->SetDefaultLanguage("en");
    EXPECT_EQ(f.app->GetMessage("Hello %s", {"you"}), "Hi you");
    f.app->SetLanguage("it");
    EXPECT_EQ(f.app->GetMessage("Hello %s", {"tu"}), "Ciao tu");
    // A \r\n written as escape characters in the identifier becomes a real CR LF.
    EXPECT_EQ(f.app->GetMessage("a\\r\\nb"), "a\r\nb");
    // %d with a text argument throws instead of formatting.
    EXPECT_THROW(f.app->GetMessage("%d", {"x"}), Exception);
}

TEST(Application, VersionTableWithGapsAndReleaseDates)
{
    tTK_ApplicationInfo info;
    // Keys ignore case, and entries before the first $VERSION are ignored. A gap of ten numbers is
    // crossed, but eleven end the reading, so the 10029 line is never read. Unknown keys such as
    // $OTHER are skipped, and a $TEXT value keeps everything after its first =.
    info.Load(TStringTable::FromText("10000 $APPDESCRIPTION=Export\n"
                                     "10001 $AUTHOR=ignored before any version\n"
                                     "10002 $VERSION=1.00\n"
                                     "10013 $version=1.01\n"   // ten free numbers before it
                                     "10014 $RELEASEDATE=06/03/2023\n"
                                     "10015 $TEXT=a=b\n"
                                     "10016 $PTEXT=c\n"
                                     "10017 $OTHER=x\n"
                                     "10029 $VERSION=never read\n"));   // eleven free numbers
    EXPECT_EQ(info.Description(), "Export");
    EXPECT_EQ(info.Version(), "1.01");
    ASSERT_EQ(info.History().size(), 2u);
    // Version 1.00 has no release date, so its date stays zero.
    EXPECT_TRUE(info.History()[0]->ReleaseDate().IsZero());
    EXPECT_EQ(info.History()[1]->ReleaseDate(), TDateTime::EncodeDate(2023, 3, 6));
    EXPECT_EQ(info.History()[1]->Text(), (QStringList{"a=b", "c"}));
    // The application's date is that of its last version.
    EXPECT_EQ(info.ReleaseDate(), TDateTime::EncodeDate(2023, 3, 6));

    EXPECT_EQ(info.VersionString(), "[1.01 - " + ShortDateText(TDateTime::EncodeDate(2023, 3, 6)) + "]");

    tTK_ApplicationInfo defaults;
    defaults.Load(TStringTable::FromText("10000 $VERSION=2\n10001 $RELEASEDATE=xx/03/2023"));
    // An unreadable day falls back to the first of the month.
    EXPECT_EQ(defaults.ReleaseDate(), TDateTime::EncodeDate(2023, 3, 1));
    tTK_ApplicationInfo impossible;
    // A date that cannot exist throws instead.
    EXPECT_THROW(impossible.Load(TStringTable::FromText("10000 $VERSION=2\n10001 $RELEASEDATE=31/02/2023")), Exception);
}

TEST(Application, SetupStoreNamesIgnoreCase)
{
    tTK_Setup setup;
    // Names that differ only in case are one entry, and a later value replaces an earlier one even
    // of another type.
    setup.SetValue("Port", 1);
    setup.SetValue("PORT", "second");
    // Define makes a name known without a value; reading it gives an invalid QVariant, as for an
    // unknown name.
    setup.Define("Empty");
    EXPECT_EQ(setup.GetValue("port"), QVariant("second"));
    EXPECT_FALSE(setup.GetValue("empty").isValid());
    EXPECT_FALSE(setup.GetValue("never").isValid());
}

TEST(Application, StopwatchesNestAndRefuseAnUnbalancedStop)
{
    AppFixture f;
    // Stopwatches form a stack, and StopTimer answers milliseconds.
    f.app->StartTimer();
    QThread::msleep(40);
    f.app->StartTimer();
    QThread::msleep(20);
    EXPECT_EQ(f.app->GetTimerCount(), 2);
    const int inner = f.app->StopTimer();   // the last one started stops first
    EXPECT_GE(inner, 20);
    EXPECT_EQ(f.app->GetTimerCount(), 1);
    // The outer stopwatch ran through both sleeps: at least 40 plus the inner time.
    EXPECT_GE(f.app->StopTimer(), inner + 40);
    // With none running, both StopTimer and GetTimerValue throw.
    EXPECT_THROW(f.app->StopTimer(), Exception);
    EXPECT_THROW(f.app->GetTimerValue(), Exception);
}

TEST(Application, UnhandledErrorInBatchModeIsLoggedAndEndsTheProgram)
{
    // With termination on, the first error ends the loop with exit code 1 before the 300 ms timer
    // fires; with it off, the loop runs on to exit(7).
    for (bool terminate : {true, false}) {
        QStringList lines;
        int exitCode;
        {
            AppFixture f({"/BATCH"});
            f.app->SetTerminateOnExceptionIfBatch(terminate);
            TRecordingPresenter shown;
            // Three errors thrown from the main loop: one with a message, an EAbort and one with
            // an empty text.
            QTimer::singleShot(0, &f.timers, [] { throw Exception("boom"); });
            QTimer::singleShot(0, &f.timers, [] { throw EAbort(); });
            QTimer::singleShot(0, &f.timers, [] { throw Exception(QString()); });
            QTimer::singleShot(300, &f.timers, [] { QCoreApplication::exit(7); });
            exitCode = QCoreApplication::exec();
            // Batch mode shows nothing.
            EXPECT_TRUE(shown.Messages().empty());
            lines = f.CloseAndReadLog();
        }
        EXPECT_EQ(exitCode, terminate ? 1 : 7);
        // In both runs only boom is logged; EAbort and the empty error add no line.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(" - ERROR - boom"));
    }
}

TEST(Application, UnhandledErrorIsShownOutsideBatchMode)
{
    AppFixture f;
    TRecordingPresenter shown;
    QTimer::singleShot(0, &f.timers, [] { throw Exception(QString()); });   // nothing to tell: nothing shown
    // A standard exception with an empty text shows nothing either.
    QTimer::singleShot(0, &f.timers, [] { throw std::runtime_error(""); });
    QTimer::singleShot(0, &f.timers, [] { throw Exception("shown"); });
    QTimer::singleShot(50, &f.timers, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 3);
    // Only the error with text reaches the presenter, as an Error.
    ASSERT_EQ(shown.Messages().size(), 1u);
    EXPECT_EQ(shown.Messages()[0], TRecordingPresenter::Message(TMessagePresenter::Kind::Error, "shown"));
}

TEST(Application, SecondSingleInstanceIsRefused)
{
    AppFixture f;
    TRecordingPresenter shown;
    // The first object to ask takes the single instance without a message.
    f.app->SetSingleInstance(true);
    EXPECT_TRUE(shown.Messages().empty());
    {
        tTK_Application second;
        second.SetSingleInstance(true);
        ASSERT_EQ(shown.Messages().size(), 1u);
        EXPECT_EQ(shown.Messages()[0].second, "Impossible to enter single instance mode.");
        QTimer::singleShot(2000, &f.timers, [] { QCoreApplication::exit(9); });
        // The refused start ends the main loop with code 0 before the 2-second timer's exit(9).
        EXPECT_EQ(QCoreApplication::exec(), 0);   // the refused start ends the main loop
    }
    // Released here, so the third object gets in with no new message.
    f.app->SetSingleInstance(false);
    tTK_Application third;
    third.SetSingleInstance(true);
    EXPECT_EQ(shown.Messages().size(), 1u);
}

TEST(Application, UserMessagesInBatchModeOnlyLog)
{
    QStringList lines;
    {
        AppFixture f({"/batch"});
        TRecordingPresenter shown;
        // Though given as info, the message is logged with the ERROR label and not shown.
        ShowUserMessage(let_info, "just so you know");
        EXPECT_TRUE(shown.Messages().empty());
        lines = f.CloseAndReadLog();
    }
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(" - ERROR - just so you know"));
}

TEST(Application, WaitWindowSpeaksTheApplicationsLanguage)
{
    AppFixture f;
    tTK_Wait& wait = f.app->Wait();
    wait.Start("Loading");
    EXPECT_TRUE(wait.Started());
    // Start puts the text below the default line of the application's language.
    EXPECT_EQ(wait.Label()->text(), "Attendere prego ...\nLoading");
    EXPECT_EQ(wait.Form()->height(), 50);
    // The form is 50 high and 1.3 times the label wide, cut to an int.
    EXPECT_EQ(wait.Form()->width(), int(wait.Label()->width() * 1.3));
    {
        TRecordingPresenter shown;
        // A user message keeps the wait started but leaves only the default line.
        ShowUserMessage(let_info, "hidden meanwhile");
        EXPECT_TRUE(wait.Started());
        EXPECT_EQ(wait.Label()->text(), "Attendere prego ...");   // the extra text is not restored
    }
    f.app->SetLanguage("EN");
    // An empty text after the language change shows the English default line.
    wait.SetText({});
    EXPECT_EQ(wait.Label()->text(), "Wait please ...");
    wait.Stop();
    EXPECT_FALSE(wait.Started());
    // Stop also hides the form.
    EXPECT_FALSE(wait.Form()->isVisible());
}
