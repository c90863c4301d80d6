/*
 * Runs one export from the command line, without a window. RunBatchExport checks the switches, the
 * store and the period before it connects, so a wrong command line ends with code 2 and the usage
 * text and never reaches the registry. It then finds the store, chooses and checks the output
 * file, runs the controller with progress lines on the output stream, and saves the file. Usage
 * errors travel as tkUsageError and export errors as Exception or std::exception, and one list of
 * catch blocks maps each kind to its exit code.
 */
#include "uSAFTPT_Batch.h"

#include "Environment.h"
#include "Exception.h"
#include "uSAFTPT_Controller.h"
#include "uSAFTPT_Period.h"
#include "uTK_Base.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
// The export's own switches, the framework's and those of the back office's start-up, which names the
// registry when auditexport.ini is missing.
const QStringList kSwitches = {QStringLiteral("/BATCH"),     QStringLiteral("/STORE"),   QStringLiteral("/YEAR"),
                               QStringLiteral("/FROMMONTH"), QStringLiteral("/TOMONTH"), QStringLiteral("/FROM"),
                               QStringLiteral("/TO"),        QStringLiteral("/OUT"),     QStringLiteral("/DEBUG"),
                               QStringLiteral("/TEST"),      QStringLiteral("/U"),       QStringLiteral("/ENV"),
                               QStringLiteral("/LOC")};

// An error of the command line: shown with the usage, exit code 2.
struct tkUsageError
{
    QString fMessage;
};

// Only yyyy-MM-dd is accepted; anything else, an empty value included, is a usage error that
// quotes the text.
QDate ParseDate(const QString& aSwitch)
{
    const QString text = GetSwitchValue(aSwitch);
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw tkUsageError{QStringLiteral("%1 needs a date written yyyy-mm-dd, not \"%2\"").arg(aSwitch, text)};
    return date;
}

tkPeriodInput PeriodOfCommandLine()
{
    // Which switches are present decides the form of the period, whatever their values.
    const bool byYear = !FindSwitch(QStringLiteral("/YEAR"), true).isEmpty();
    const bool byDates =
        !FindSwitch(QStringLiteral("/FROM"), true).isEmpty() || !FindSwitch(QStringLiteral("/TO"), true).isEmpty();
    const bool byMonths = !FindSwitch(QStringLiteral("/FROMMONTH"), true).isEmpty()
                          || !FindSwitch(QStringLiteral("/TOMONTH"), true).isEmpty();
    // Exactly one of /YEAR or /FROM-/TO must be given, so both or neither is a usage error; month
    // switches alone count for neither, so /FROMMONTH without /YEAR also fails here.
    if (byYear == byDates)
        throw tkUsageError{QStringLiteral("Give the period either with /YEAR or with /FROM and /TO")};
    tkPeriodInput input;
    // With dates, both /FROM and /TO are parsed, and any month switches are ignored.
    if (byDates) {
        input.Page = tkPeriodPage::CustomRange;
        input.FromDate = ParseDate(QStringLiteral("/FROM"));
        input.ToDate = ParseDate(QStringLiteral("/TO"));
    } else {
        // Either month switch turns a year into a range of months; the year and month texts go to
        // ResolvePeriod as GetSwitchValue returns them.
        input.Page = byMonths ? tkPeriodPage::ByMonth : tkPeriodPage::ByYear;
        input.Year = GetSwitchValue(QStringLiteral("/YEAR"));
        input.FromMonth = GetSwitchValue(QStringLiteral("/FROMMONTH"));
        input.ToMonth = GetSwitchValue(QStringLiteral("/TOMONTH"));
    }
    return input;
}

// Matches codes exactly and case-sensitively; the first match is handed out, and the other
// branches go with the list.
std::unique_ptr<kBranch> FindStore(kSAFTPTController& aController, const QString& aCode)
{
    std::unique_ptr<kBranchList> branches = aController.LoadBranches();
    QStringList codes;
    for (auto& branch : branches->Release()) {
        if (branch->Code() == aCode)
            return std::move(branch);
        codes << branch->Code();
    }
    // With no match, the error lists every code that was read, or says there are no stores.
    throw Exception(QStringLiteral("Store \"%1\" not found; the registry has: %2")
                        .arg(aCode, codes.isEmpty() ? QStringLiteral("no stores") : codes.join(QStringLiteral(", "))));
}

// Every error goes to the stream with the program prefix, and also to the framework log when there
// is one.
void Report(QTextStream& aErr, const QString& aMessage)
{
    aErr << "auditexport: " << aMessage << Qt::endl;
    if (tTK_Application* app = TKApplication())
        app->Log(let_error, aMessage);
}
}

bool RunsWithoutWindow(const QStringList& aArguments)
{
    return SwitchGiven(aArguments, QStringLiteral("/BATCH"));
}

QString BatchUsage()
{
    return QStringLiteral(
        "Usage: auditexport /BATCH /STORE=<code> /YEAR=<yyyy> [/FROMMONTH=<m> /TOMONTH=<m>] [/OUT=<file>]\n"
        "       auditexport /BATCH /STORE=<code> /FROM=<yyyy-mm-dd> /TO=<yyyy-mm-dd> [/OUT=<file>]\n"
        "       auditexport /? | --version\n"
        "\n"
        "Writes the SAF-T (PT) audit file of one store for a year, a range of months of a year, or a\n"
        "range of dates, reading the registry named by auditexport.ini in the current directory.\n"
        "Without /OUT the file is SAFT-PT_<store>_<start>_<end>.xml in the current directory.\n"
        "Without /BATCH the program opens its window.\n"
        "\n"
        "Exit codes: 0 written, 1 the export failed, 2 the command line is wrong.\n");
}

int RunBatchExport(QTextStream& aOut, QTextStream& aErr)
{
    // Declared outside the try so the catch blocks can still ask which document failed.
    std::unique_ptr<kSAFTPTController> controller;
    // The document the load stopped at comes before the error, which keeps its own text.
    auto nameFailedDocument = [&] {
        if (controller && !controller->FailedDocument().isEmpty())
            aErr << "auditexport: " << controller->FailedDocument() << Qt::endl;
    };
    try {
        // The raw command line is checked first, so a mistyped switch never reaches the registry.
        if (const QString unknown = UnknownSwitch(Environment::CommandLine(), kSwitches); !unknown.isEmpty())
            throw tkUsageError{QStringLiteral("Unknown argument \"%1\"").arg(unknown)};
        const QString store = GetSwitchValue(QStringLiteral("/STORE"));
        if (store.isEmpty())
            throw tkUsageError{tkPeriodMessages::NoStore};
        TDateTime start, end;
        // The period is resolved before connecting, so a usage error costs no connection.
        const QString problem = ResolvePeriod(PeriodOfCommandLine(), start, end);
        if (!problem.isEmpty())
            throw tkUsageError{problem};

        // A failed connection keeps its message, gets the controller's stated cause on a new line,
        // and counts as an export failure with code 1.
        try {
            controller = std::make_unique<kSAFTPTController>();
        } catch (const Exception& e) {
            const QString cause = kSAFTPTController::ConnectionError();
            throw Exception(cause.isEmpty() ? e.Message() : e.Message() + u'\n' + cause);
        }
        std::unique_ptr<kBranch> branch = FindStore(*controller, store);
        QString fileName = GetSwitchValue(QStringLiteral("/OUT"));
        // Without /OUT the proposed name is relative, so the file lands in the current directory.
        if (fileName.isEmpty())
            fileName = ProposedFileName(branch->Code(), start, end);
        controller->CheckOutputTarget(fileName);   // before a year of receipts is read for nothing
        controller->SetOutputTarget(fileName);
        QString lastMessage;
        int lastTenth = -1;
        // Prints only when the message changes or the percent enters a new tenth: 37 then 39 share
        // tenth 3 and print once, and 40 prints again, with the percent right-aligned in three
        // places.
        controller->SetOnProgress([&](tkProgressPhase, int aPercent, const QString& aMessage) {
            if (aMessage != lastMessage || aPercent / 10 != lastTenth) {
                aOut << QStringLiteral("[%1%] ").arg(aPercent, 3) << aMessage << Qt::endl;
                lastMessage = aMessage;
                lastTenth = aPercent / 10;
            }
        });
        if (!controller->Process(branch.get(), start, end))
            throw Exception(QStringLiteral("Error during SAFT-PT Generation"));
        controller->SaveOutput(fileName);
        // The last line is the absolute path of the written file, in the platform's separators.
        aOut << QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()) << Qt::endl;
        return be_Done;
    } catch (const tkUsageError& e) {
        Report(aErr, e.fMessage);
        // A usage error also prints the usage after a blank line.
        aErr << '\n' << BatchUsage();
        return be_BadCommandLine;
    } catch (const Exception& e) {
        nameFailedDocument();
        Report(aErr, e.Message());
        return be_Failed;
    } catch (const std::exception& e) {
        nameFailedDocument();
        // The text of a standard exception is read in the local 8-bit encoding.
        Report(aErr, QString::fromLocal8Bit(e.what()));
        return be_Failed;
    }
}
