#include "DocRegisterSupport.h"

#include "uTK_Mercalto.h"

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
