#pragma once

// The registration from the command line, for scheduled runs: docregister /BATCH /ALL

#include <QString>
#include <QStringList>

class QTextStream;
class TfrmMain;

// Exit codes of a batch run.
enum tkBatchExit { be_Done = 0, be_Failed = 1, be_BadCommandLine = 2 };

// True when the program runs without its window (batch or help).
bool RunsWithoutWindow(const QStringList& aArguments);
QString BatchUsage();
// What is wrong with a batch command line; empty when nothing is.
QString BatchCommandLineError(const QStringList& aArguments);

// Ticks every listed document of the started window and runs one pass. The last line of aOut is
// "<n> sent, <m> refused". be_Done when the driver took every document (none listed included),
// be_Failed when the list could not be read, the driver could not be opened, it refused a
// document or an error ended the pass.
int RunBatchRegistration(TfrmMain& aForm, QTextStream& aOut);
