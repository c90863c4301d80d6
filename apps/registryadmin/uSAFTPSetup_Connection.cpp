#include "uSAFTPSetup_Connection.h"

#include "DbConnectionSettings.h"
#include "uTK_Base.h"

QString RegistryConnectionString()
{
    const QString source = GetSwitchValue(QStringLiteral("/DS"));
    const QString database = GetSwitchValue(QStringLiteral("/DB"));
    return QStringLiteral("Provider=MSOLEDBSQL.1;Data Source=%1;Initial Catalog=%2;Persist Security Info=True;"
                          "Integrated Security=SSPI;")
        .arg(TDbConnectionSettings::QuoteValue(source.isEmpty() ? QStringLiteral("localhost") : source),
             TDbConnectionSettings::QuoteValue(database.isEmpty() ? QStringLiteral("TillaryRegistry") : database));
}

QString RegistryAdminUsage()
{
    return QStringLiteral(
        "Usage: registryadmin [/DS=<data source>] [/DB=<database>]\n"
        "Maintains the stores and document series of the registry database.\n"
        "  /DS=<data source>  SQL Server instance (localhost), or sqlite for an embedded registry file\n"
        "  /DB=<database>     database name (TillaryRegistry), or the registry file for /DS=sqlite\n"
        "The connection uses Windows integrated security.\n");
}
