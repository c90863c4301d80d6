/*
 * Starts the audit export. Help or version requests end at once, and a batch run goes to
 * RunBatchExport with no window. Otherwise the window opens, and the program exits with code 1
 * when the window's start fails.
 */
#include "TApplication.h"
#include "uSAFTPT01.h"
#include "uSAFTPT_Batch.h"
#include "uTK_Base.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    const QStringList arguments = CommandLineArguments(argc, argv);
    QTextStream out(stdout), err(stderr);
    if (AnswerHelpOrVersion(arguments, QStringLiteral("auditexport"), BatchUsage()))
        return be_Done;
    UseOffscreenWithoutDisplay(RunsWithoutWindow(arguments));
    TApplication app(argc, argv);
    tTK_Application framework;
    if (framework.IsBatch())
        return RunBatchExport(out, err);

    TForm1 form;
    if (!form.Started())
        return be_Failed;
    form.show();
    return app.exec();
}
