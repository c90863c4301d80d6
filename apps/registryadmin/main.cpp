/*
 * Starts the registry administration program. Help, version and argument errors are answered
 * before any application object exists: exit 0, or exit 2 with the usage text on standard error. A
 * form that fails to start exits 1; otherwise the event loop runs.
 */
#include "TApplication.h"
#include "uSAFTPSetup01.h"
#include "uSAFTPSetup_Connection.h"
#include "uTK_Base.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    const QStringList arguments = CommandLineArguments(argc, argv);
    QTextStream err(stderr);
    if (AnswerHelpOrVersion(arguments, QStringLiteral("registryadmin"), RegistryAdminUsage()))
        return 0;
    if (const QString error = BatchCommandLineError(arguments); !error.isEmpty()) {
        err << "registryadmin: " << error << "\n\n" << RegistryAdminUsage();
        return 2;
    }
    TApplication app(argc, argv);
    tTK_Application framework;
    TfrmMain form;
    if (!form.Started())
        return 1;
    form.show();
    return app.exec();
}
