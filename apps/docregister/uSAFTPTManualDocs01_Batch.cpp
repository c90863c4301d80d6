/*
 * Decides from the command line whether the program runs without its window, checks a batch
 * command line and drives one pass of a window already started. RunsWithoutWindow picks the mode;
 * BatchCommandLineError then refuses unknown switches or a missing /ALL; RunBatchRegistration
 * needs a window on which FormCreate has run. It ticks every row through the header box, presses
 * "Process" and turns the pass's counts into an exit code.
 */
#include "uSAFTPTManualDocs01_Batch.h"

#include "DBGrid.h"
#include "TApplication.h"
#include "uSAFTPTManualDocs01.h"
#include "uTK_Base.h"

#include <QTextStream>

namespace {

// The switches a batch run takes: its own, the framework's and the back office's start-up ones.
const QStringList kPlainSwitches = {QStringLiteral("/BATCH"), QStringLiteral("/ALL"), QStringLiteral("/DEBUG"),
                                    QStringLiteral("/TEST"), QStringLiteral("/LOC")};
// These switches carry a value after "=" or ":", as "/U=admin" or "/ENV:test".
const QStringList kValueSwitches = {QStringLiteral("/U"), QStringLiteral("/ENV")};

bool Known(const QString& aArgument)
{
    if (kPlainSwitches.contains(aArgument, Qt::CaseInsensitive))
        return true;
    // "/U=x" is known: it is longer than "/U" plus one and holds "=" at index 2. "/U=" alone is
    // too short, so an empty value is unknown, and "/USER=x" fails because index 2 holds "S".
    for (const QString& name : kValueSwitches)
        if (aArgument.size() > name.size() + 1 && aArgument.startsWith(name, Qt::CaseInsensitive)
            && (aArgument[name.size()] == u'=' || aArgument[name.size()] == u':'))
            return true;
    return false;
}

}

bool RunsWithoutWindow(const QStringList& aArguments)
{
    return HelpRequested(aArguments) || aArguments.contains(QStringLiteral("/BATCH"), Qt::CaseInsensitive);
}

QString BatchUsage()
{
    return QStringLiteral(
        "Usage: docregister /BATCH /ALL [/U=<user>] [/ENV=<environment>] [/LOC]\n"
        "       docregister /? | --version\n"
        "\n"
        "Registers every hand-written and data-recovery document that waits for registration in the\n"
        "back office named by mer.ini, through the fiscal processor driver of its configuration,\n"
        "loaded by its bare name from the program's folder or its drivers folder. Messages go to\n"
        "standard error and to the log. The last line counts the documents the driver registered,\n"
        "those it had registered before (a run over them again registers nothing twice) and those\n"
        "it refused: \"<n> registered, <n> already registered, <n> refused\"; a driver that only\n"
        "validates ends it \"<n> validated, not registered, <n> refused\".\n"
        "Without /BATCH the program opens its window.\n"
        "\n"
        "Exit codes: 0 every document registered, now or before; 1 a document refused or the run\n"
        "failed; 2 the command line is wrong; 3 the driver only validates: nothing was registered.\n");
}

QString BatchCommandLineError(const QStringList& aArguments)
{
    for (const QString& argument : aArguments)
        if (!Known(argument))
            return QStringLiteral("Unknown argument \"%1\"").arg(argument);
    if (!aArguments.contains(QStringLiteral("/ALL"), Qt::CaseInsensitive))
        return QStringLiteral("A batch run registers every document waiting: give /ALL");
    return {};
}

int RunBatchRegistration(TfrmMain& aForm, QTextStream& aOut)
{
    bool ended = false;
    if (aForm.Loaded()) {
        // Clicking a header box that is already ticked would clear every row, so the click happens
        // only when it is clear.
        if (!aForm.grdMain->CheckBoxState(TDBGrid::HeaderRow))
            aForm.grdMain->ClickCheckBox(TDBGrid::HeaderRow);
        try {
            aForm.Button1Click();
        } catch (const std::exception& e) {
            // The exception is handled here so that the summary line is still written, with the
            // counts the pass reached before it.
            TApplication::HandleException(e);
            ended = true;
        }
    }
    const tkPassResult& pass = aForm.LastPass();
    aOut << PassSummary(pass) << Qt::endl;
    // A refusal outweighs validation: a validating driver that refused one document ends
    // be_Failed. Not Loaded means FormCreate could not read the list.
    if (!aForm.Loaded() || !pass.Opened || pass.Refused > 0 || ended)
        return be_Failed;
    return pass.Validating ? be_Validated : be_Done;
}
