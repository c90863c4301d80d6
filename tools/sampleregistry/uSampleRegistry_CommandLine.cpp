// The command line of make-sample-registry and what it prints.
#include "uSampleOptions.h"
#include "uSampleRegistry.h"

#include "Exception.h"

#include <QDir>

namespace {

// Writes a day in the same yyyy-mm-dd shape that ParseDay reads back, so the defaults shown in the
// usage text can be typed again as they stand.
QString DateText(TDateTime aValue)
{
    return aValue.Format(QStringLiteral("yyyy-MM-dd"));
}

// Accepts only a whole, valid day. An impossible day such as 2024-02-30 gives an invalid QDate and
// is refused, as is any year before 2000; the Exception names both the option and the text given.
TDateTime ParseDay(const QString& aOption, const QString& aValue)
{
    const QDate date = QDate::fromString(aValue, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date.year() < 2000)
        throw Exception(QStringLiteral("%1 wants a day from 2000 on as yyyy-mm-dd, not \"%2\"").arg(aOption, aValue));
    return TDateTime::FromQDate(date);
}

}

QString SampleRegistryUsage()
{
    // The defaults shown come from a default-built options struct, so the text follows its
    // initialisers without repeating them.
    const tkSampleRegistryOptions defaults;
    // Each arg fills the lowest placeholder still left, so the calls below must keep the order %1
    // to %5; the last call fills both days at once.
    return QStringLiteral(
               "Usage: make-sample-registry [options]\n"
               "\n"
               "Creates an embedded registry database holding a Portuguese shop's companies, stores, document\n"
               "series and receipts, and an auditexport.ini beside it that points the audit export at it.\n"
               "Every document is signed with the demo key, never a certified one; its public half is\n"
               "written beside the database as _PTPublicKey.pem. The same options always give the same database.\n"
               "\n"
               "Options:\n"
               "  -o, --output <file>  database file to create (default %1)\n"
               "  -n, --count <n>      number of receipts (default %2)\n"
               "  -s, --seed <n>       seed of the random choices, 0 to 18446744073709551615 (default %3)\n"
               "      --from <day>     first day of the receipts, yyyy-mm-dd (default %4)\n"
               "      --to <day>       last day of the receipts, yyyy-mm-dd (default %5)\n"
               "      --overwrite      replace an existing database, auditexport.ini and _PTPublicKey.pem\n"
               "      --no-ini         write neither auditexport.ini nor _PTPublicKey.pem\n"
               "  -h, --help           show this text\n"
               "\n"
               "Then, in the database's folder: auditexport /BATCH /STORE=001 /YEAR=2024\n")
        .arg(defaults.FileName)
        .arg(defaults.ReceiptCount)
        .arg(defaults.Seed)
        .arg(DateText(defaults.FirstDay), DateText(defaults.LastDay));
}

tkSampleRegistryCommand ParseSampleRegistryCommandLine(const QStringList& aArguments)
{
    // Options not named on the command line keep their defaults, and an option given twice keeps
    // its last value.
    tkSampleRegistryCommand command;
    tkSampleRegistryOptions& options = command.Options;
    kSampleOptions arguments(aArguments);
    while (arguments.Next()) {
        const QString& option = arguments.Option();
        if (option == u"-h" || option == u"--help") {
            // Help is recorded but parsing goes on, so a wrong argument after --help still raises.
            command.Help = arguments.Flag();
        } else if (option == u"-o" || option == u"--output") {
            options.FileName = arguments.Value();
        } else if (option == u"-n" || option == u"--count") {
            const QString text = arguments.Value();
            bool ok = false;
            // toInt fails on text that is not a number or does not fit an int. Zero and negatives
            // parse but are refused, so "-n 0" raises too.
            options.ReceiptCount = text.toInt(&ok);
            if (!ok || options.ReceiptCount < 1)
                throw Exception(QStringLiteral("%1 wants a whole number of at least 1, not \"%2\"").arg(option, text));
        } else if (option == u"-s" || option == u"--seed") {
            const QString text = arguments.Value();
            bool ok = false;
            options.Seed = text.toULongLong(&ok);
            // A leading plus is refused on its own, so only a bare run of digits within the 64-bit
            // range is taken as a seed.
            if (!ok || text.startsWith(u'+'))
                throw Exception(QStringLiteral("%1 wants a whole number from 0 up, not \"%2\"").arg(option, text));
        } else if (option == u"--from") {
            options.FirstDay = ParseDay(option, arguments.Value());
        } else if (option == u"--to") {
            options.LastDay = ParseDay(option, arguments.Value());
        } else if (option == u"--overwrite") {
            options.Overwrite = arguments.Flag();
        } else if (option == u"--no-ini") {
            // The flag turns the settings file off, so the option stores its negation.
            options.WriteIniFile = !arguments.Flag();
        } else {
            throw Exception(QStringLiteral("Unknown argument \"%1\"").arg(option));
        }
    }
    return command;
}

QString SampleRegistryReport(const tkSampleRegistrySummary& aSummary)
{
    const QString time = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    // Paths are shown with the platform's separators; the summary holds them absolute.
    QString report = QStringLiteral("Created %1\n").arg(QDir::toNativeSeparators(aSummary.FileName));
    report += QStringLiteral("  %1 companies, stores %2, %3 document series\n")
                  .arg(aSummary.Companies)
                  .arg(aSummary.StoreCodes.join(QStringLiteral(", ")))
                  .arg(aSummary.Series);
    // The two times fill %2 and %3 in one arg call; the counts then take %4 to %7 in order.
    report += QStringLiteral("  %1 receipts from %2 to %3: %4 credit notes, %5 cancelled, %6 written by hand, "
                             "%7 keyed in again\n")
                  .arg(aSummary.Receipts)
                  .arg(aSummary.FirstReceipt.Format(time), aSummary.LastReceipt.Format(time))
                  .arg(aSummary.CreditNotes)
                  .arg(aSummary.Cancelled)
                  .arg(aSummary.HandWritten)
                  .arg(aSummary.Recovered);
    // The settings and key lines appear only when their names are set, and both names are empty
    // when no settings file was written.
    if (!aSummary.IniFileName.isEmpty())
        report += QStringLiteral("  %1 points the audit export at it: run the export in that folder\n")
                      .arg(QDir::toNativeSeparators(aSummary.IniFileName));
    if (!aSummary.PublicKeyFileName.isEmpty())
        report += QStringLiteral("  %1 checks the documents' signatures (a demo key, never a certified one)\n")
                      .arg(QDir::toNativeSeparators(aSummary.PublicKeyFileName));
    return report;
}
