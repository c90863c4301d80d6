/*
 * Builds the registry's connection string from the command line, gives the usage text, and refuses
 * unknown switches in a batch start.
 */
#include "uSAFTPSetup_Connection.h"

#include "uSAFTPT_Registry.h"
#include "uTK_Base.h"

QString RegistryConnectionString()
{
    // Starts from the setup's default connection, lets the /DS and /DB switch values replace their
    // parts, and renders the result back as text.
    return tkRegistryConnection::FromConnectionString(tkRegistryConnection::SetupConnectionString,
                                                      GetSwitchValue(QStringLiteral("/DS")),
                                                      GetSwitchValue(QStringLiteral("/DB")))
        .ConnectionString();
}

QString RegistryAdminUsage()
{
    return QStringLiteral(
        "Usage: registryadmin [/DS=<data source>] [/DB=<database>]\n"
        "       registryadmin /? | --version\n"
        "Maintains the stores and document series of the registry database.\n"
        "  /DS=<data source>  SQL Server instance (localhost), or sqlite for an embedded registry file\n"
        "  /DB=<database>     database name (TillaryRegistry), or the registry file for /DS=sqlite\n"
        "The connection uses Windows integrated security.\n");
}

QString BatchCommandLineError(const QStringList& aArguments)
{
    // /DEBUG and /TEST are listed so that a batch start accepts them without treating them as
    // unknown.
    static const QStringList kSwitches = {QStringLiteral("/DS"), QStringLiteral("/DB"), QStringLiteral("/BATCH"),
                                          QStringLiteral("/DEBUG"), QStringLiteral("/TEST")};
    const QString unknown =
        SwitchGiven(aArguments, QStringLiteral("/BATCH")) ? UnknownSwitch(aArguments, kSwitches) : QString();
    return unknown.isEmpty() ? QString() : QStringLiteral("Unknown argument \"%1\"").arg(unknown);
}
