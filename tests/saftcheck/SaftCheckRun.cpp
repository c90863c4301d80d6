/*
 * Runs saftcheck in this process and collects its exit code, standard output and standard error as
 * text.
 */
#include "SaftCheckRun.h"

#include "uSAFTCheck.h"

#include <QTextStream>

tRun RunCheck(const QStringList& aArguments)
{
    tRun run;
    QTextStream out(&run.report), err(&run.err);
    run.exitCode = RunSaftCheck(aArguments, out, err);
    out.flush();
    err.flush();
    return run;
}
