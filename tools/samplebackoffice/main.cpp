// make-sample-backoffice: a back-office database for trying and testing docregister.
#include "Exception.h"
#include "uSampleBackOffice.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    tkSampleBackOfficeCommand command;
    try {
        // The program name is dropped. A bad command line prints the reason and a hint, then exits
        // with 2.
        command = ParseSampleBackOfficeCommandLine(app.arguments().mid(1));
    } catch (const Exception& e) {
        err << e.Message() << "\nmake-sample-backoffice --help tells the options.\n";
        return 2;
    }
    if (command.Help) {
        out << SampleBackOfficeUsage();
        return 0;
    }
    // A failure while making the database prints its message and exits with 1. Success prints the
    // report and exits with 0.
    try {
        out << SampleBackOfficeReport(MakeSampleBackOffice(command.Options));
    } catch (const Exception& e) {
        err << e.Message() << '\n';
        return 1;
    }
    return 0;
}
