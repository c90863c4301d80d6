#pragma once

// What the tests of docregister share.

#include "uTK_Mercalto.h"

class TScriptedSqlServer;

// The program's proxy, connected to the scripted SQL Server (which is first asked for the session),
// for as long as it lives.
class TScriptedProxy
{
public:
    explicit TScriptedProxy(TScriptedSqlServer& aServer);
    ~TScriptedProxy();

    tTK_MercaltoProxy fProxy;
};
