#include "TApplication.h"
#include "uSAFTPTManualDocs01.h"
#include "uSAFTPTManualDocs01_Batch.h"
#include "uTK_Base.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    const QStringList arguments = CommandLineArguments(argc, argv);
    QTextStream out(stdout), err(stderr);
    if (HelpRequested(arguments)) {
        out << BatchUsage();
        return be_Done;
    }
    if (VersionRequested(arguments)) {
        out << VersionText(QStringLiteral("docregister"));
        return be_Done;
    }
    // A scheduled run goes where no display may be.
    if (RunsWithoutWindow(arguments) && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
        form.FormCreate();
    } catch (const std::exception& e) {
        TApplication::HandleException(e);
    }
    if (framework.IsBatch())
        return RunBatchRegistration(form, out);
    form.show();
    return app.exec();
}
