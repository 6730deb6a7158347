/*
 * Sends HTTP requests as coroutines over one shared network manager and TLS configuration. get,
 * post and postJson all go through send, which waits for the reply while a timer and a size check
 * may abort it. Any HTTP status counts as an answer and is returned; a timeout, an oversized body
 * or a request without a status becomes an HttpException.
 */
#include "core/network/httpclient.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace quillon {

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

HttpException::HttpException(Kind kind, QString message)
    : AppException(std::move(message), QStringLiteral("Connection error. Please check your internet."))
    , m_kind(kind)
{
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // The first match wins when a header occurs twice. An absent header and one with an empty
    // value both give an empty result.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpResponse::isJson() const
{
    // Any valid JSON document passes, so a body of [1] is JSON here while jsonObject throws for
    // it.
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError;
}

QJsonObject HttpResponse::jsonObject() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonFormatException(error.errorString());
    if (!document.isObject())
        throw JsonFormatException(QStringLiteral("not a JSON object"));
    return document.object();
}

HttpClient::HttpClient(const QList<QSslCertificate> &extraCaCertificates)
    : m_tls(QSslConfiguration::defaultConfiguration())
{
    // Added to the default authorities, not put in their place.
    if (!extraCaCertificates.isEmpty())
        m_tls.addCaCertificates(extraCaCertificates);
}

HttpClient::~HttpClient()
{
    // The network manager deletes its replies without saying they finished, which would leave
    // each request's coroutine suspended for ever. abort() finishes a reply at once.
    QList<QPointer<QNetworkReply>> replies;
    // Collected as guarded pointers first, because abort resumes waiting coroutines whose code may
    // delete other replies; those entries then turn null and are skipped.
    for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
        replies.append(reply);
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply && reply->isRunning())
            reply->abort();
    }
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout)
{
    return send(QByteArrayLiteral("GET"), std::move(url), std::move(headers), {}, timeout);
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, HttpHeaders headers, QByteArray body,
                                           std::chrono::milliseconds timeout)
{
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(headers), std::move(body), timeout);
}

QCoro::Task<HttpResponse> HttpClient::postJson(QUrl url, QJsonDocument document, HttpHeaders headers,
                                               std::chrono::milliseconds timeout)
{
    // Appended last: setRawHeader replaces an earlier value of the same name, so this one wins
    // over a Content-Type from the caller.
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(headers), document.toJson(QJsonDocument::Compact),
                timeout);
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                           std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    // Redirects are not followed; a 302 comes back as an ordinary response with its Location
    // header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    // This coroutine resumes inside the reply's own finished signal (abort() emits it at once),
    // so the reply may only go later, from the event loop.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(method == "GET" ? m_network.get(request)
                                                                      : m_network.sendCustomRequest(request, method, body));
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [&timedOut, reply = reply.get()] {
        timedOut = true;
        // Not from inside this timer's signal: the request's end destroys the timer.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    bool tooLarge = false;
    // The announced length ends it before anything is read, a body without one once it grows too far.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, reply = reply.get()](qint64 received, qint64 total) {
                         // Qt gives a total of -1 when the length is unknown, so the larger value
                         // is then what has arrived so far. A body of exactly maxBodySize passes.
                         // The flag keeps later progress signals from queueing a second abort.
                         if (tooLarge || std::max(received, total) <= maxBodySize)
                             return;
                         tooLarge = true;
                         QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                     });
    // One limit for the whole exchange, body included, not just for the first byte.
    limit.start(timeout);
    // An aborted reply also emits finished, so success, timeout and oversize all resume here and
    // are told apart by the flags.
    co_await reply.get();
    limit.stop();

    // Tested before the status, which may already have arrived with the headers; otherwise a
    // cut-off body would be returned as a complete answer.
    if (tooLarge)
        throw HttpException(HttpException::Kind::other, QStringLiteral("answer larger than %1 bytes").arg(maxBodySize));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Error statuses such as 404 or 500 are returned too, for the caller to judge. A timed-out
    // request is excluded even with a status, since its body may be incomplete.
    if (status.isValid() && !timedOut)
        co_return HttpResponse{status.toInt(), reply->readAll(), reply->rawHeaderPairs()};
    if (timedOut) {
        throw HttpException(HttpException::Kind::timeout,
                            QStringLiteral("no answer within %1 ms").arg(qint64(timeout.count())));
    }
    // Qt numbers connection-level failures (TLS included) below 100 and proxy failures below 200.
    const int error = reply->error();
    // For example, host not found (3) is a connection failure, while content not found (203) is
    // other. An abort from the destructor is operation cancelled (5), so without a status it
    // counts as a connection failure.
    const auto kind = error < 200 ? HttpException::Kind::connection : HttpException::Kind::other;
    throw HttpException(kind, reply->errorString());
}

} // namespace quillon
