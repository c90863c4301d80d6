#pragma once

// Where registryadmin finds the registry: the local default SQL Server instance with integrated
// security, database TillaryRegistry. /DS=<source> and /DB=<name> replace the data source and the
// database; /DS=sqlite /DB=<file> opens an embedded registry file (relative to the current folder;
// a missing file is never created). No login is taken from the command line, where others could read
// the password.

#include <QString>
#include <QStringList>

// The connection string for the command line's /DS and /DB.
QString RegistryConnectionString();

QString RegistryAdminUsage();
// What is wrong with the command line of a batch start (/BATCH): a switch registryadmin does not know.
// Empty when nothing is, and always outside a batch start, where the window opens as before.
QString BatchCommandLineError(const QStringList& aArguments);
