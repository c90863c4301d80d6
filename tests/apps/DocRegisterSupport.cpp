#include "DocRegisterSupport.h"

#include "ScriptedSqlServer.h"

#include <gtest/gtest.h>

void DecodeCodedLists(tTK_MercaltoProxy& aProxy)
{
    aProxy.ExecuteSQLCommand(QStringLiteral(
        "CREATE TEMP TABLE \"#VALU\" AS SELECT Pkey, '' AS ANNULLATO, rtrim(substr(tbkey,1,3)) AS T_Valu_Cod, "
        "rtrim(substr(tbdes,1,3)) AS T_Valu_Cin FROM tabel00f WHERE tbtab='VALU'"));
    aProxy.ExecuteSQLCommand(QStringLiteral(
        "CREATE TEMP TABLE \"#ALIV\" AS SELECT Pkey, '' AS ANNULLATO, rtrim(substr(tbkey,1,2)) AS T_ALIV_IVA, "
        "round(cast('0'||rtrim(substr(tbdes,1,5)) as real),2)/100 AS T_ALIV_PRC, rtrim(substr(tbdes,6,5)) AS "
        "T_ALIV_NAT, rtrim(substr(tbdes,11,40)) AS T_ALIV_DES FROM tabel00f WHERE tbtab='ALIV'"));
}

TScriptedProxy::TScriptedProxy(TScriptedSqlServer& aServer)
{
    aServer.Expect(QStringLiteral("select login_time,spid from master..sysprocesses where spid=@@spid"),
                   {{"login_time", "spid"}, {{QVariant::fromValue(TDateTime::EncodeDate(2024, 5, 6)), 55}}});
    fProxy.SetDataSource(QStringLiteral("SRV1"));
    fProxy.SetDbName(QStringLiteral("Shop"));
    EXPECT_TRUE(fProxy.Connect()) << fProxy.ConnectionError().toStdString();
    MercaltoProxy = &fProxy;
}

TScriptedProxy::~TScriptedProxy()
{
    MercaltoProxy = nullptr;
}
