// Start-up from the back-office configuration file mer.ini, and the program's own setup file.
#include "uTK_Mercalto.h"

#include "Environment.h"
#include "IniFile.h"
#include "uTK_Base.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kMerIni = QStringLiteral("mer.ini");

// The first of the names that is a file, in the folders in order; empty when none is.
QString FirstFile(const QStringList& aFolders, const QStringList& aNames)
{
    for (const QString& folder : aFolders)
        for (const QString& name : aNames)
            if (const QString path = QDir::toNativeSeparators(QDir(folder).filePath(name)); QFileInfo(path).isFile())
                return path;
    return {};
}

// An installed program's settings folder comes after the places of a program run from its own folder.
QStringList SettingsFolders(QStringList aFolders)
{
    if (const QString system = Environment::SystemSettingsDir(); !system.isEmpty())
        aFolders << system;
    return aFolders;
}

// mer.ini of the Windows directory, else of the program's directory, else of the system's settings
// folder for the program; empty when none exists.
QString FindMerIni()
{
    return FirstFile(SettingsFolders({GetWindowsDir(), GetExeDir()}), {kMerIni});
}

}

bool tTK_MercaltoProxy::Init(bool aSingleInstance)
{
    fSingleInstance = aSingleInstance;
    fTestEnvironment = false;
    fActive = false;

    fUser = GetSwitchValue(QStringLiteral("/U"));
    if (fUser.isEmpty())
        fUser = GetUserNameEnv();
    if (!fForcedUser.isEmpty())
        fUser = fForcedUser;

    const QString iniFile = FindMerIni();
    if (iniFile.isEmpty()) {
        ShowUserMessage(let_error, QStringLiteral("mer.ini file non found."));
        return false;
    }
    fIniFileName = iniFile;
    fEnvironment = GetEnvironmentName(iniFile);

    const TIniFile ini(iniFile);
    if (fEnvironment.isEmpty() || !ini.SectionExists(fEnvironment)) {
        ShowUserMessage(let_error, QStringLiteral("Environment %1 non esistente").arg(fEnvironment));
        return false;
    }
    const bool local = !FindSwitch(QStringLiteral("/LOC"), true).isEmpty();
    const QString suffix = local ? QStringLiteral("Local") : QString();
    fDataSource = ini.ReadString(fEnvironment, QStringLiteral("Cfg_DataSource") + suffix);
    fDbName = ini.ReadString(fEnvironment, QStringLiteral("Cfg_DbName") + suffix);
    fDBUserName = ini.ReadString(fEnvironment, QStringLiteral("Cfg_UserName") + suffix);
    fDBUserPwd = ini.ReadString(fEnvironment, QStringLiteral("Cfg_UserPwd") + suffix);
    fTestEnvironment = ini.ReadString(fEnvironment, QStringLiteral("Cfg_EnvType")).toLower() == u"test";

    LoadSetup();
    bool result = Connect();
    if (result && aSingleInstance)
        result = ApplicativeLock(lt_Program, GetExeBaseName(), 0);
    fActive = result;
    return result;
}

void tTK_MercaltoProxy::LoadSetup()
{
    fSetup.clear();
    const QString path = FirstFile(SettingsFolders({GetExeDir()}), {GetIniFileName(false), GetIniFileName(true)});
    if (!path.isEmpty())
        fSetup = TextLines(ReadTextFile(path));
}

QString tTK_MercaltoProxy::GetSetupValue(const QString& aName) const
{
    return LineValue(fSetup, aName);
}

bool tTK_MercaltoProxy::ExistsSetupValue(const QString& aName) const
{
    return fSetup.contains(aName, Qt::CaseInsensitive);
}
