// The command line of make-sample-backoffice and what it prints.
#include "uSampleBackOffice.h"
#include "uSampleOptions.h"

#include "Exception.h"

#include <QDir>

// Reads the defaults from a default-constructed options struct, so the help text always shows the
// same file names the parser starts from when no -o or -r is given.
QString SampleBackOfficeUsage()
{
    const tkSampleBackOfficeOptions defaults;
    return QStringLiteral(
               "Usage: make-sample-backoffice [options]\n"
               "\n"
               "Creates an embedded back-office database holding hand-written and data-recovery documents that\n"
               "wait for registration, with the coded lists and configuration docregister reads, and a mer.ini\n"
               "that points docregister at it: in the folder SAFT_WINDOWS_DIR names when it is set, else beside\n"
               "the database (docregister looks for mer.ini in SAFT_WINDOWS_DIR, then beside itself).\n"
               "\n"
               "Options:\n"
               "  -o, --output <file>    database file to create (default %1)\n"
               "  -r, --registry <file>  registry the reference driver registers into (default %2)\n"
               "      --faulty <n>       add n documents that a driver refuses (default 0)\n"
               "      --ini-dir <folder> write mer.ini there\n"
               "      --overwrite        replace an existing database and mer.ini\n"
               "      --no-ini           write no mer.ini\n"
               "  -h, --help             show this text\n")
        .arg(defaults.FileName, defaults.RegistryFileName);
}

// Each option overwrites what an earlier one set, so "-o a.db -o b.db" leaves b.db. A set Help
// flag does not stop the walk: a wrong argument after --help still raises.
tkSampleBackOfficeCommand ParseSampleBackOfficeCommandLine(const QStringList& aArguments)
{
    tkSampleBackOfficeCommand command;
    tkSampleBackOfficeOptions& options = command.Options;
    kSampleOptions arguments(aArguments);
    while (arguments.Next()) {
        const QString& option = arguments.Option();
        if (option == u"-h" || option == u"--help") {
            // Flag raises for "--help=yes"; a switch takes no value after "=".
            command.Help = arguments.Flag();
        } else if (option == u"-o" || option == u"--output") {
            // Value takes the text after "=" or else the next argument, raising when the command
            // line ends first.
            options.FileName = arguments.Value();
        } else if (option == u"-r" || option == u"--registry") {
            options.RegistryFileName = arguments.Value();
            // The registry name is later put into the driver's parameter text, where ";" separates
            // the parameters (see Configuration), so a ";" would split the name into a bogus
            // parameter.
            if (options.RegistryFileName.contains(u';'))
                throw Exception(QStringLiteral("%1 wants a file name without \";\"").arg(option));
        } else if (option == u"--faulty") {
            const QString text = arguments.Value();
            bool ok = false;
            // toInt fails on empty text, on "abc" and on "1.5", leaving ok false; "801" parses but
            // is outside the accepted range, so both cases raise with the text as given.
            options.Faulty = text.toInt(&ok);
            if (!ok || options.Faulty < 0 || options.Faulty > 800)
                throw Exception(QStringLiteral("%1 wants a whole number from 0 to 800, not \"%2\"").arg(option, text));
        } else if (option == u"--ini-dir") {
            options.IniDir = arguments.Value();
        } else if (option == u"--overwrite") {
            options.Overwrite = arguments.Flag();
        } else if (option == u"--no-ini") {
            // The flag is inverted: --no-ini turns mer.ini writing off, and leaving it out keeps
            // the default of writing one.
            options.WriteIniFile = !arguments.Flag();
        } else {
            // There are no positional arguments: a bare word such as "out.db" also ends up here.
            throw Exception(QStringLiteral("Unknown argument \"%1\"").arg(option));
        }
    }
    return command;
}

// For 7 documents with 4 waiting and none faulty, the second line reads "  7 documents, 4 waiting
// for registration (0 of them faulty)".
QString SampleBackOfficeReport(const tkSampleBackOfficeSummary& aSummary)
{
    QString report = QStringLiteral("Created %1\n").arg(QDir::toNativeSeparators(aSummary.FileName));
    report += QStringLiteral("  %1 documents, %2 waiting for registration (%3 of them faulty)\n")
                  .arg(aSummary.Documents)
                  .arg(aSummary.Waiting)
                  .arg(aSummary.Faulty);
    // An empty IniFileName means no mer.ini was written, so that line is left out.
    if (!aSummary.IniFileName.isEmpty())
        report += QStringLiteral("  %1 points docregister at it\n").arg(QDir::toNativeSeparators(aSummary.IniFileName));
    return report;
}
