#pragma once

// Where registryadmin finds the registry: the local default SQL Server instance with integrated
// security, database TillaryRegistry. /DS=<source> and /DB=<name> replace the data source and the
// database; /DS=sqlite /DB=<file> opens an embedded registry file (relative to the current folder;
// a missing file is never created). No login is taken from the command line, where others could read
// the password.

#include <QString>

// The connection string for the command line's /DS and /DB.
QString RegistryConnectionString();

QString RegistryAdminUsage();
