#pragma once

// The sample back office: an embedded back-office database holding a shop's hand-written and
// data-recovery documents waiting for registration, beside documents the selection must pass over
// (already registered, deleted, of an ordinary type), the coded lists and configuration that
// docregister reads, and the mer.ini that points docregister at it. Its stores and companies are
// those of the sample registry, and its driver configuration names the reference driver and the
// registry it registers into.

#include <QString>
#include <QStringList>

class TDbConnection;

struct tkSampleBackOfficeOptions
{
    QString FileName = QStringLiteral("sample-backoffice.db");
    // The registry the reference driver registers into, as its parameter names it.
    QString RegistryFileName = QStringLiteral("sample-registry.db");
    // Documents added that a driver refuses (their total or their reference is wrong).
    int Faulty = 0;
    bool Overwrite = false;
    bool WriteIniFile = true;
    // Where mer.ini goes: the folder docregister takes for the Windows directory (SAFT_WINDOWS_DIR)
    // when it is set, else the database's folder.
    QString IniDir;
};

struct tkSampleBackOfficeSummary
{
    QString FileName;      // absolute
    QString IniFileName;   // absolute; empty when none was written
    int Documents = 0;     // every document header
    int Waiting = 0;       // those docregister lists
    int Faulty = 0;
};

// Creates the database (and mer.ini). Raises an Exception with a message for the user when a file to
// write exists and Overwrite is off, or when a file cannot be written; nothing is then left behind
// and existing files stay as they were.
tkSampleBackOfficeSummary MakeSampleBackOffice(const tkSampleBackOfficeOptions& aOptions);

// The tables, coded lists, configuration and stores of a back office, on an open embedded connection;
// the file is marked as a back office. aRegistryFileName goes into the driver's parameters.
void CreateBackOfficeSchema(TDbConnection& aConnection, const QString& aRegistryFileName);
// The sample documents; returns how many listed and how many headers in all.
struct tkSampleDocumentCount
{
    int Documents = 0;
    int Waiting = 0;
};
tkSampleDocumentCount AddSampleDocuments(TDbConnection& aConnection, int aFaulty);

// --- The command line of make-sample-backoffice.

struct tkSampleBackOfficeCommand
{
    bool Help = false;
    tkSampleBackOfficeOptions Options;
};

// The arguments without the program name. Raises an Exception naming the argument that is wrong.
tkSampleBackOfficeCommand ParseSampleBackOfficeCommandLine(const QStringList& aArguments);
QString SampleBackOfficeUsage();
QString SampleBackOfficeReport(const tkSampleBackOfficeSummary& aSummary);
