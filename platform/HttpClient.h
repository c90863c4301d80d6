#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <utility>
#include <vector>

// What became of a request that did not bring an answer back.
enum class THttpFailure : uint8_t {
    None,
    NotConnected,     // no connection was made: the server never saw the request
    HttpStatus,       // the server answered with an error status
    OutcomeUnknown,   // time-out, dropped connection, oversized answer: the server may have acted on it
};

struct THttpResult
{
    THttpFailure fFailure = THttpFailure::None;
    QString fMessage;   // why it failed; empty on success
    QByteArray fBody;   // the answer on success
    bool Ok() const { return fFailure == THttpFailure::None; }
};

// A synchronous HTTP client for one request at a time. The caller waits on a local event loop that
// leaves user input alone; no network proxy is used. The exchange is bounded in time and in the
// size of the answer.
class THttpClient
{
public:
    int TimeoutSeconds() const { return fTimeoutSeconds; }
    void SetTimeoutSeconds(int aSeconds) { fTimeoutSeconds = aSeconds; }
    qint64 ResponseLimit() const { return fResponseLimit; }
    void SetResponseLimit(qint64 aBytes) { fResponseLimit = aBytes; }

    // Posts the fields as an HTML form (application/x-www-form-urlencoded, UTF-8), once: a connection
    // that closes after the request went out and before an answer is not tried again. Never raises: a
    // failure comes back with its kind and message ("HTTP <status> <reason>", "The service did not
    // answer within <n> seconds", "The service answer is larger than <n> bytes", "The connection
    // closed after the request was sent, before an answer", or Qt's text).
    THttpResult PostForm(const QUrl& aUrl, const std::vector<std::pair<QString, QString>>& aFields) const;

private:
    int fTimeoutSeconds = 60;
    qint64 fResponseLimit = 64 * 1024 * 1024;
};
