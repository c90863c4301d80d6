/*
 * Connects the program's proxy to the scripted SQL Server and publishes it through the global
 * MercaltoProxy until destruction.
 */
#include "DocRegisterSupport.h"

#include "ScriptedSqlServer.h"

#include <gtest/gtest.h>

TScriptedProxy::TScriptedProxy(TScriptedSqlServer& aServer)
{
    // Connect first asks for this session row, so the expectation must be scripted before it.
    aServer.Expect(QStringLiteral("select login_time,spid from master..sysprocesses where spid=@@spid"),
                   {{"login_time", "spid"}, {{QVariant::fromValue(TDateTime::EncodeDate(2024, 5, 6)), 55}}});
    fProxy.SetDataSource(QStringLiteral("SRV1"));
    fProxy.SetDbName(QStringLiteral("Shop"));
    EXPECT_TRUE(fProxy.Connect()) << fProxy.ConnectionError().toStdString();
    MercaltoProxy = &fProxy;
}

TScriptedProxy::~TScriptedProxy()
{
    // Cleared so the global never points at fProxy once it is destroyed.
    MercaltoProxy = nullptr;
}
