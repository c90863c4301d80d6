#pragma once

#include "ProxyFixture.h"
#include "ScriptedHttpServer.h"

// A proxy on the scripted back-office server with the central service on a loopback server.
class ServiceTest : public ProxyTest
{
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        if (IsSkipped())
            return;
        qputenv("COMPUTERNAME", "PC01");
        qputenv("USERNAME", "mario");
        ConnectProxy();
    }
    void TearDown() override
    {
        qunsetenv("COMPUTERNAME");
        qunsetenv("USERNAME");
    }

    // The statements that read the service address, the first time it is needed.
    void ExpectHost(const QString& aHost) { ExpectConfiVar("Cfg_CltHst", "C", 100, 0, aHost); }

    TScriptedHttpServer fService;
};
