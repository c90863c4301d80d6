#pragma once

// The registration from the command line, for scheduled runs: docregister /BATCH /ALL

#include <QString>
#include <QStringList>

class QTextStream;
class TfrmMain;

// Exit codes of a batch run.
enum tkBatchExit { be_Done = 0, be_Failed = 1, be_BadCommandLine = 2, be_Validated = 3 };

// True when the program runs without its window (batch or help).
bool RunsWithoutWindow(const QStringList& aArguments);
QString BatchUsage();
// What is wrong with a batch command line; empty when nothing is.
QString BatchCommandLineError(const QStringList& aArguments);

// Ticks every listed document of the started window and runs one pass. The last line of aOut is the
// pass's PassSummary. be_Done when every document is registered, by this pass or before (none listed
// included); be_Failed when the list could not be read, the driver could not be opened, it refused a
// document or an error ended the pass; otherwise be_Validated when the driver only validates, so that
// nothing was registered.
int RunBatchRegistration(TfrmMain& aForm, QTextStream& aOut);
