/*
 * Starts the document registration program. Help and version requests end at once. A batch run has
 * its command line checked, ending with code 2 and the usage on an error, and framework messages
 * are echoed to stderr. The form is created and started either way; a batch run then registers
 * through it unseen, while otherwise the window opens.
 */
#include "TApplication.h"
#include "uSAFTPTManualDocs01.h"
#include "uSAFTPTManualDocs01_Batch.h"
#include "uTK_Base.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    const QStringList arguments = CommandLineArguments(argc, argv);
    QTextStream out(stdout), err(stderr);
    if (AnswerHelpOrVersion(arguments, QStringLiteral("docregister"), BatchUsage()))
        return be_Done;
    UseOffscreenWithoutDisplay(RunsWithoutWindow(arguments));
    TApplication app(argc, argv);
    tTK_Application framework;
    if (framework.IsBatch()) {
        if (const QString error = BatchCommandLineError(arguments); !error.isEmpty()) {
            err << "docregister: " << error << "\n\n" << BatchUsage();
            return be_BadCommandLine;
        }
        framework.SetBatchEcho(
            [&err](tTK_MessageType, const QString& aText) { err << "docregister: " << aText << Qt::endl; });
    }
    TfrmMain form;
    try {
        // Errors during the start go to the framework's handler and do not stop the program.
        form.FormCreate();
    } catch (const std::exception& e) {
        TApplication::HandleException(e);
    }
    if (framework.IsBatch())
        return RunBatchRegistration(form, out);
    form.show();
    return app.exec();
}
