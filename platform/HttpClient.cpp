/*
 * Sends one HTML form POST and waits for the answer synchronously. PostForm encodes the fields
 * with FormBody and wraps them in TSendOnceBody, which refuses to be rewound after it has been
 * read in full. It posts through its own QNetworkAccessManager and blocks in a local event loop
 * until the reply finishes. The wait is cut short by a timer or by an answer that grows past the
 * size limit. The outcome is then sorted in a fixed order into timeout, oversize, HTTP status,
 * refused resend, connection failure or success.
 */
#include "HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <cstring>
#include <memory>

namespace {

QByteArray FormBody(const std::vector<std::pair<QString, QString>>& aFields)
{
    QByteArray body;
    for (const auto& [name, value] : aFields) {
        if (!body.isEmpty())
            body += '&';
        // Both name and value are percent-encoded from UTF-8, so the field ("a b", "x&y") becomes
        // a%20b=x%26y, and pairs are joined with '&'.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Errors raised before the request could reach the server.
bool NeverConnected(QNetworkReply::NetworkError aError)
{
    // These errors map to NotConnected, so the caller knows the server never saw the post; every
    // other error becomes OutcomeUnknown.
    switch (aError) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError: return true;
    default: return false;
    }
}

// The form body, handed out once. Qt sends a request again on a new connection when the first one
// closes before an answer; for a post the service may already have acted on, that would repeat it.
// Going back to the start after the whole body was read is refused, so Qt gives up instead.
class TSendOnceBody : public QIODevice
{
public:
    explicit TSendOnceBody(QByteArray aBody) : fBody(std::move(aBody))
    {
        // Unbuffered makes each read go straight to readData, so fOffset tracks exactly what Qt
        // has taken.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Being random-access lets Qt rewind for a resend, which is what routes that attempt into the
    // seek override below.
    bool isSequential() const override { return false; }
    qint64 size() const override { return fBody.size(); }
    bool seek(qint64 aPos) override
    {
        // Seeking to the end stays allowed after hand-out; only moving back before the end counts
        // as a resend.
        if (fHandedOut && aPos < fBody.size()) {
            fResendRefused = true;
            return false;
        }
        if (!QIODevice::seek(aPos))
            return false;
        fOffset = aPos;
        return true;
    }
    // Qt asked to send the body again after it had gone out whole.
    bool ResendRefused() const { return fResendRefused; }

protected:
    qint64 readData(char* aData, qint64 aMaxSize) override
    {
        const qint64 n = std::min(aMaxSize, fBody.size() - fOffset);
        std::memcpy(aData, fBody.constData() + fOffset, size_t(n));
        fOffset += n;
        // Once set, this stays true, so any later rewind is refused.
        fHandedOut = fHandedOut || fOffset == fBody.size();
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray fBody;
    qint64 fOffset = 0;
    bool fHandedOut = false;
    bool fResendRefused = false;
};

THttpResult Failed(THttpFailure aKind, QString aMessage)
{
    THttpResult result;
    result.fFailure = aKind;
    result.fMessage = std::move(aMessage);
    return result;
}

}

THttpResult THttpClient::PostForm(const QUrl& aUrl, const std::vector<std::pair<QString, QString>>& aFields) const
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(aUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Redirects are not followed, so a 3xx answer is reported below as an HttpStatus failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    TSendOnceBody body(FormBody(aFields));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // The reply is declared after body and manager, so it is destroyed first, while the body it
    // reads from still exists.
    std::unique_ptr<QNetworkReply> reply(manager.post(request, &body));

    QEventLoop loop;
    bool timedOut = false;
    bool oversized = false;
    QTimer timer;
    timer.setSingleShot(true);
    // abort makes the reply emit finished, which ends the loop; the flag records that the timer
    // caused it.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 aReceived, qint64 aTotal) {
        // aTotal is -1 while the size is unknown, so it only triggers when a stated length exceeds
        // the limit; the flag stops a second abort.
        if (!oversized && (aReceived > fResponseLimit || aTotal > fResponseLimit)) {
            oversized = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(std::chrono::seconds(fTimeoutSeconds));
    // The loop runs only while the reply is still pending.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Timeout and oversize are checked first because the abort they caused also sets a cancel
    // error, which would otherwise hide the real reason.
    if (timedOut)
        return Failed(THttpFailure::OutcomeUnknown,
                      QStringLiteral("The service did not answer within %1 seconds").arg(fTimeoutSeconds));
    if (oversized)
        return Failed(THttpFailure::OutcomeUnknown,
                      QStringLiteral("The service answer is larger than %1 bytes").arg(fResponseLimit));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is checked before reply->error(), since Qt also reports an error for 4xx and 5xx
    // answers.
    if (status.isValid() && status.toInt() >= 300)
        return Failed(THttpFailure::HttpStatus,
                      QStringLiteral("HTTP %1 %2")
                          .arg(status.toInt())
                          .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    if (body.ResendRefused())
        return Failed(THttpFailure::OutcomeUnknown,
                      QStringLiteral("The connection closed after the request was sent, before an answer"));
    if (reply->error() != QNetworkReply::NoError)
        return Failed(NeverConnected(reply->error()) ? THttpFailure::NotConnected : THttpFailure::OutcomeUnknown,
                      reply->errorString());
    THttpResult result;
    // A successful answer is at most fResponseLimit bytes long, because larger ones were aborted
    // above.
    result.fBody = reply->readAll();
    return result;
}
