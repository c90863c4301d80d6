#pragma once

// saftcheck's command line:
//   saftcheck --saft <file> [--publicKey <pem>] [--output <report>]
// It checks the audit file and writes the report to <report>, or to standard output. With --output the
// report is written whatever happens, a missing file or key included, so that whoever waits for it never
// waits in vain. A key that cannot be read still lets the rest of the file be checked.

#include <QString>
#include <QStringList>

class QTextStream;

enum tkSaftCheckExit {
    sce_Valid = 0,
    sce_NotValid = 1,
    sce_Usage = 2   // a bad command line, or a file or key that cannot be opened or read as PEM
};

QString SaftCheckUsage();
// aArguments without the program's name; progress of a large file goes to aErr.
int RunSaftCheck(const QStringList& aArguments, QTextStream& aOut, QTextStream& aErr);
