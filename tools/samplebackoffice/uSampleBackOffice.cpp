// Making the sample back office: the database beside its final name, renamed into place when whole.
#include "uSampleBackOffice.h"

#include "DbConnection.h"
#include "Environment.h"
#include "Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// This throws only when the file exists and --overwrite was not given.
void Refuse(const QString& aFileName, bool aOverwrite)
{
    if (!aOverwrite && QFileInfo::exists(aFileName))
        throw Exception(
            QStringLiteral("%1 exists already; --overwrite replaces it").arg(QDir::toNativeSeparators(aFileName)));
}

void WriteIni(const QString& aIniFileName, const QString& aDatabase)
{
    QSaveFile file(aIniFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Unable to write the file %1").arg(QDir::toNativeSeparators(aIniFileName)));
    file.write(QStringLiteral("[Sample]\r\nCfg_DataSource=sqlite\r\nCfg_DbName=%1\r\nCfg_EnvType=test\r\n")
                   .arg(aDatabase)
                   .toUtf8());
    if (!file.commit())
        throw Exception(QStringLiteral("Unable to write the file %1").arg(QDir::toNativeSeparators(aIniFileName)));
}

tkSampleDocumentCount FillDatabase(const QString& aFileName, const tkSampleBackOfficeOptions& aOptions)
{
    // The file is created empty and closed before the connection opens it.
    QFile created(aFileName);
    if (!created.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Unable to write the file %1").arg(QDir::toNativeSeparators(aFileName)));
    created.close();
    TDbConnection connection;
    connection.SetConnectionString(QStringLiteral("Data Source=sqlite;Initial Catalog=%1").arg(aFileName));
    connection.Open();
    // Schema and documents go in one transaction. An exception leaves it uncommitted, and
    // MakeSampleBackOffice removes the .part file.
    connection.BeginTrans();
    CreateBackOfficeSchema(connection, aOptions.RegistryFileName);
    const tkSampleDocumentCount count = AddSampleDocuments(connection, aOptions.Faulty);
    connection.CommitTrans();
    return count;
}

}

tkSampleBackOfficeSummary MakeSampleBackOffice(const tkSampleBackOfficeOptions& aOptions)
{
    tkSampleBackOfficeSummary summary;
    const QFileInfo database(aOptions.FileName);
    summary.FileName = database.absoluteFilePath();
    QString iniDir = aOptions.IniDir;
    // The ini folder is the option if given, else SAFT_WINDOWS_DIR, else the database's own
    // folder.
    if (iniDir.isEmpty())
        iniDir = Environment::Variable(QStringLiteral("SAFT_WINDOWS_DIR"));
    if (iniDir.isEmpty())
        iniDir = database.absolutePath();
    const QString iniFile = QDir(iniDir).absoluteFilePath(QStringLiteral("mer.ini"));
    // Both checks run before anything is written, so without --overwrite an existing database or
    // ini file is left untouched.
    Refuse(summary.FileName, aOptions.Overwrite);
    if (aOptions.WriteIniFile)
        Refuse(iniFile, aOptions.Overwrite);

    // The database is built under name.part and renamed when whole, so a failure never leaves a
    // half-filled file under the final name. A stale .part is removed first.
    const QString part = summary.FileName + QStringLiteral(".part");
    QFile::remove(part);
    try {
        const tkSampleDocumentCount count = FillDatabase(part, aOptions);
        summary.Documents = count.Documents;
        summary.Waiting = count.Waiting;
        summary.Faulty = aOptions.Faulty;
        // The old file is removed first, because QFile::rename does not replace an existing
        // target.
        QFile::remove(summary.FileName);
        if (!QFile::rename(part, summary.FileName))
            throw Exception(
                QStringLiteral("Unable to write the file %1").arg(QDir::toNativeSeparators(summary.FileName)));
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // The ini file is written only once the database stands under its final name.
    if (aOptions.WriteIniFile) {
        // By its full path: the programs resolve a relative name from the folder they run in.
        WriteIni(iniFile, summary.FileName);
        summary.IniFileName = iniFile;
    }
    return summary;
}
