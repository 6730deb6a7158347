#pragma once

#include "core/errors/appexception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>

namespace quillon {

/// A request that never got an HTTP answer.
class HttpException final : public AppException
{
public:
    enum class Kind {
        /// No connection, a refused or dropped one, a failed TLS handshake: the network's fault.
        connection,
        /// The time limit passed first.
        timeout,
        /// Anything else: a malformed answer, an unsupported scheme, a body beyond maxBodySize.
        other,
    };

    HttpException(Kind kind, QString message);
    [[nodiscard]] Kind kind() const { return m_kind; }

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("HttpException"); }

private:
    Kind m_kind;
};

/// A body that should have been a JSON object and is not.
class JsonFormatException final : public AppException
{
public:
    explicit JsonFormatException(QString message)
        : AppException(std::move(message), QStringLiteral("Unexpected response from server. Please try again."))
    {
    }

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("JsonFormatException"); }
};

/// An HTTP answer of any status, with its whole body.
struct HttpResponse
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    /// The first header of that name (case-insensitive); empty when none.
    [[nodiscard]] QByteArray header(const QByteArray &name) const;

    [[nodiscard]] bool isJson() const;
    /// The body as a JSON object; throws JsonFormatException when it is not one.
    [[nodiscard]] QJsonObject jsonObject() const;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

/// The one HTTP client of the program, for the maker's services. Every answer with a status
/// is returned, whatever the status; only requests that got none, or one too large to be any of
/// the services' documents, throw HttpException.
class HttpClient final
{
public:
    static constexpr std::chrono::seconds defaultTimeout{30};
    /// The services answer with small JSON documents; a body beyond this is a fault or an attack
    /// on the program's memory, and reading stops there.
    static constexpr qint64 maxBodySize = 4 * 1024 * 1024;

    /// Trusts the system's certificate authorities and the extra ones given.
    explicit HttpClient(const QList<QSslCertificate> &extraCaCertificates = {});
    /// Requests still under way end as aborted: their callers go on with the failure.
    ~HttpClient();

    QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers = {},
                                  std::chrono::milliseconds timeout = defaultTimeout);
    /// With no body, nothing is sent after the headers.
    QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers = {}, QByteArray body = {},
                                   std::chrono::milliseconds timeout = defaultTimeout);
    /// Sends the document with "Content-Type": "application/json".
    QCoro::Task<HttpResponse> postJson(QUrl url, QJsonDocument document, HttpHeaders headers = {},
                                       std::chrono::milliseconds timeout = defaultTimeout);

private:
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                   std::chrono::milliseconds timeout);

    QNetworkAccessManager m_network;
    QSslConfiguration m_tls;
};

} // namespace quillon
