#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// One request the server received: its path and the form field "xml", decoded.
struct THttpRequestSeen
{
    QString fPath;
    QString fXml;
};

// An HTTP server for tests on 127.0.0.1 at a port the system picks, serving from its own thread.
// Each connection takes the next scripted behaviour; one left unscripted gets "500 Unscripted".
// Every wait is bounded, and the server stops when it is destroyed.
class TScriptedHttpServer
{
public:
    TScriptedHttpServer();
    ~TScriptedHttpServer();
    TScriptedHttpServer(const TScriptedHttpServer&) = delete;
    TScriptedHttpServer& operator=(const TScriptedHttpServer&) = delete;

    uint16_t Port() const;
    // "http://127.0.0.1:<port>/"
    QString BaseUrl() const;

    // A whole answer with the status and body.
    TScriptedHttpServer& Answer(int aStatus, const QByteArray& aBody);
    // Reads the request and never answers; the connection stays open until the client leaves.
    TScriptedHttpServer& Silence();
    // Reads the request and closes the connection without a word of answer.
    TScriptedHttpServer& CloseWithoutAnswer();
    // Announces aBody whole, sends its first half, and closes the connection.
    TScriptedHttpServer& CloseMidAnswer(const QByteArray& aBody);
    // A 200 answer of aBytes bytes, announced up front and sent in pieces while the client reads.
    TScriptedHttpServer& StreamBody(qint64 aBytes);

    // The requests received so far.
    std::vector<THttpRequestSeen> Requests() const;

    struct State;

private:
    std::shared_ptr<State> fState;
};
