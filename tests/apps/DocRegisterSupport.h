#pragma once

// What the tests of docregister share.

#include "uTK_Mercalto.h"

class TScriptedSqlServer;

// The coded lists' temporary tables as the proxy decodes them, made on the proxy's connection in the
// embedded engine's own words: its rules do not rewrite the decoding statement yet.
void DecodeCodedLists(tTK_MercaltoProxy& aProxy);

// The program's proxy, connected to the scripted SQL Server (which is first asked for the session),
// for as long as it lives.
class TScriptedProxy
{
public:
    explicit TScriptedProxy(TScriptedSqlServer& aServer);
    ~TScriptedProxy();

    tTK_MercaltoProxy fProxy;
};
