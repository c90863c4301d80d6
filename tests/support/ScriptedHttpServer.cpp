/*
 * An HTTP server for tests that runs on its own thread. The constructor starts State::Run and
 * blocks until the listening port is known. Each accepted connection is then served in turn: one
 * request is read, recorded and answered with the front behaviour of a queue that Answer, Silence
 * and the other scripting methods fill. The queue and the recorded requests are shared between the
 * test thread and the server thread under fMutex, while the stop flag is atomic. Each loop waits
 * in kPollMs steps and rechecks the flag, with kWaitLimitMs as the bound on any single wait.
 */
#include "ScriptedHttpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

// No wait of the server lasts longer than this, whatever the client does.
constexpr int kWaitLimitMs = 20000;
// Step of every poll; between steps each loop rechecks the stop flag, which sets how soon the
// destructor's join returns.
constexpr int kPollMs = 50;

// fStatus and fBody serve Answer and CloseMidAnswer, and fBytes only Stream. A default-made value
// is a 200 answer with an empty body.
struct TBehaviour
{
    enum Kind { Answer, Silence, CloseWithoutAnswer, CloseMidAnswer, Stream } fKind = Answer;
    int fStatus = 200;
    QByteArray fBody;
    qint64 fBytes = 0;
};

// Any other status, e.g. 418, gets the phrase "Status", giving "HTTP/1.1 418 Status".
QByteArray ReasonPhrase(int aStatus)
{
    switch (aStatus) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The announced length is what the client relies on to find the body's end. CloseMidAnswer
// announces the whole body but sends only half of it.
QByteArray Head(int aStatus, qint64 aLength)
{
    return "HTTP/1.1 " + QByteArray::number(aStatus) + ' ' + ReasonPhrase(aStatus)
           + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + QByteArray::number(aLength)
           + "\r\nConnection: close\r\n\r\n";
}

// Decodes a form-encoded body: '+' becomes a space before percent-decoding, so "%2B" still yields
// a plus. Returns the first pair with that name, and empty when the name is absent.
QString FormField(const QByteArray& aBody, const QByteArray& aName)
{
    for (const QByteArray& pair : aBody.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq >= 0 && pair.left(eq) == aName) {
            QByteArray value = pair.mid(eq + 1);
            value.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        }
    }
    return {};
}

}

struct TScriptedHttpServer::State
{
    std::atomic<bool> fStop{false};
    mutable std::mutex fMutex;
    std::deque<TBehaviour> fScript;
    std::vector<THttpRequestSeen> fRequests;
    uint16_t fPort = 0;
    std::thread fThread;

    bool Stopping() const { return fStop.load(); }

    // Port 0 lets the system choose. A failed listen still sets the promise (to 0), so the
    // constructor never waits forever. Connections are served one at a time on this thread, so a
    // Silence holds back later connections until its client leaves.
    void Run(std::promise<uint16_t>& aListening)
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            aListening.set_value(0);
            return;
        }
        aListening.set_value(server.serverPort());
        while (!Stopping()) {
            if (!server.waitForNewConnection(kPollMs))
                continue;
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                Serve(*socket);
                delete socket;
            }
        }
    }

    // Reads one request: head up to the blank line, then Content-Length bytes of body.
    bool ReadRequest(QTcpSocket& aSocket, THttpRequestSeen& aSeen)
    {
        QByteArray data;
        QElapsedTimer clock;
        clock.start();
        qsizetype headEnd = -1;
        qint64 length = 0;
        while (!Stopping() && clock.elapsed() < kWaitLimitMs) {
            // Data already buffered is read at once; waiting first would block for bytes that may
            // never come.
            if (aSocket.bytesAvailable() == 0 && !aSocket.waitForReadyRead(kPollMs)) {
                if (aSocket.state() != QAbstractSocket::ConnectedState)
                    return false;
                continue;
            }
            data += aSocket.readAll();
            // The head is parsed only once. mid(15) skips the 15 characters of "content-length:",
            // and the path is the request line's second word, e.g. "/send" in "POST /send
            // HTTP/1.1".
            if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray& line : data.left(headEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                aSeen.fPath = QString::fromUtf8(data.left(data.indexOf('\n')).split(' ').value(1));
            }
            // The body is complete once the bytes past the blank line reach the length. With
            // headEnd 100 and length 20, data needs at least 124 bytes. With no Content-Length the
            // length stays 0 and the request ends at the head.
            if (headEnd >= 0 && data.size() - (headEnd + 4) >= length) {
                aSeen.fXml = FormField(data.mid(headEnd + 4, length), "xml");
                return true;
            }
        }
        return false;
    }

    void Serve(QTcpSocket& aSocket)
    {
        THttpRequestSeen seen;
        // A request that is never read whole is not recorded and uses up no behaviour.
        if (!ReadRequest(aSocket, seen))
            return;
        TBehaviour behaviour;
        {
            // Recorded before the answer goes out, so Requests lists it even when sending fails.
            std::lock_guard lock(fMutex);
            fRequests.push_back(seen);
            if (fScript.empty()) {
                behaviour.fStatus = 500;
                behaviour.fBody = "Unscripted";
            } else {
                behaviour = fScript.front();
                fScript.pop_front();
            }
        }
        switch (behaviour.fKind) {
        case TBehaviour::Answer:
            Send(aSocket, Head(behaviour.fStatus, behaviour.fBody.size()) + behaviour.fBody);
            break;
        case TBehaviour::Silence: WaitForClientToLeave(aSocket); break;
        case TBehaviour::CloseWithoutAnswer: break;
        case TBehaviour::CloseMidAnswer:
            Send(aSocket, Head(200, behaviour.fBody.size()) + behaviour.fBody.left(behaviour.fBody.size() / 2));
            break;
        case TBehaviour::Stream: Stream(aSocket, behaviour.fBytes); break;
        }
        // The close is followed by a wait of at most one poll step, so a slow client cannot hold
        // up the next connection.
        aSocket.disconnectFromHost();
        if (aSocket.state() != QAbstractSocket::UnconnectedState)
            aSocket.waitForDisconnected(kPollMs);
    }

    // Fails on a short write, on a dropped connection, or when the data is not flushed before the
    // limit or the stop.
    bool Send(QTcpSocket& aSocket, const QByteArray& aData)
    {
        if (aSocket.write(aData) != aData.size())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (aSocket.bytesToWrite() > 0 && !Stopping() && clock.elapsed() < kWaitLimitMs)
            if (!aSocket.waitForBytesWritten(kPollMs) && aSocket.state() != QAbstractSocket::ConnectedState)
                return false;
        return aSocket.bytesToWrite() == 0;
    }

    // Reads and discards whatever the client sends, until it disconnects, the server stops, or the
    // limit passes.
    void WaitForClientToLeave(QTcpSocket& aSocket)
    {
        QElapsedTimer clock;
        clock.start();
        while (!Stopping() && clock.elapsed() < kWaitLimitMs && aSocket.state() == QAbstractSocket::ConnectedState)
            if (aSocket.waitForReadyRead(kPollMs))
                aSocket.readAll();
    }

    void Stream(QTcpSocket& aSocket, qint64 aBytes)
    {
        if (!Send(aSocket, Head(200, aBytes)))
            return;
        // Each Send waits until its piece is flushed, so the pace follows the client's reading.
        // For 150000 bytes the pieces are 65536, 65536 and 18928.
        const QByteArray piece(64 * 1024, 'x');
        for (qint64 sent = 0; sent < aBytes && !Stopping();) {
            const qint64 n = std::min<qint64>(piece.size(), aBytes - sent);
            if (!Send(aSocket, piece.left(n)))
                return;
            sent += n;
        }
    }
};

TScriptedHttpServer::TScriptedHttpServer() : fState(std::make_shared<State>())
{
    std::promise<uint16_t> listening;
    std::future<uint16_t> port = listening.get_future();
    // The thread holds its own copy of the shared state. listening can be taken by reference
    // because get() below waits until Run has set it, and Run does not touch it afterwards.
    fState->fThread = std::thread([state = fState, &listening] { state->Run(listening); });
    fState->fPort = port.get();
}

TScriptedHttpServer::~TScriptedHttpServer()
{
    // The flag is seen at the next poll step in whatever loop Run is in, and join waits for that.
    fState->fStop = true;
    fState->fThread.join();
}

uint16_t TScriptedHttpServer::Port() const
{
    return fState->fPort;
}

QString TScriptedHttpServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(Port());
}

TScriptedHttpServer& TScriptedHttpServer::Answer(int aStatus, const QByteArray& aBody)
{
    std::lock_guard lock(fState->fMutex);
    // The server thread pops from the same deque, hence the lock on every push.
    fState->fScript.push_back({TBehaviour::Answer, aStatus, aBody, 0});
    return *this;
}

TScriptedHttpServer& TScriptedHttpServer::Silence()
{
    std::lock_guard lock(fState->fMutex);
    fState->fScript.push_back({TBehaviour::Silence, 0, {}, 0});
    return *this;
}

TScriptedHttpServer& TScriptedHttpServer::CloseWithoutAnswer()
{
    std::lock_guard lock(fState->fMutex);
    fState->fScript.push_back({TBehaviour::CloseWithoutAnswer, 0, {}, 0});
    return *this;
}

TScriptedHttpServer& TScriptedHttpServer::CloseMidAnswer(const QByteArray& aBody)
{
    std::lock_guard lock(fState->fMutex);
    fState->fScript.push_back({TBehaviour::CloseMidAnswer, 200, aBody, 0});
    return *this;
}

TScriptedHttpServer& TScriptedHttpServer::StreamBody(qint64 aBytes)
{
    std::lock_guard lock(fState->fMutex);
    fState->fScript.push_back({TBehaviour::Stream, 200, {}, aBytes});
    return *this;
}

std::vector<THttpRequestSeen> TScriptedHttpServer::Requests() const
{
    // A copy taken under the lock, so the caller gets a consistent snapshot while the server goes
    // on.
    std::lock_guard lock(fState->fMutex);
    return fState->fRequests;
}
