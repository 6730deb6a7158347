#pragma once

#include "core/network/serviceendpoints.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>

namespace quillon::test {

/// The stand-in for the maker's account service (accountservice/standin_account_service.py):
/// HTTPS on 127.0.0.1 with a test CA made when it starts, the service's contract, a count of
/// every request and switches for failures. Starts in the constructor, stops and removes its
/// certificates in the destructor.
class StandInAccountService final
{
public:
    /// The user the login page knows from the start.
    static inline const QString email = QStringLiteral("user@example.test");
    static inline const QString password = QStringLiteral("s3cret!");

    StandInAccountService();
    ~StandInAccountService();
    StandInAccountService(const StandInAccountService &) = delete;
    StandInAccountService &operator=(const StandInAccountService &) = delete;

    [[nodiscard]] bool isRunning() const { return m_port != 0; }
    /// "https://127.0.0.1:<port>".
    [[nodiscard]] QUrl baseUrl() const;
    [[nodiscard]] QString caPath() const { return m_caPath; }
    [[nodiscard]] QList<QSslCertificate> caCertificates() const;
    /// base64 SHA-256 of the server key, for a browser's --ignore-certificate-errors-spki-list.
    [[nodiscard]] QString spkiPin() const { return m_spki; }
    /// The account service and the download store both at this stand-in, its CA trusted.
    [[nodiscard]] ServiceEndpoints endpoints() const;

    /// Every request received for path (all paths when empty), oldest first: objects with
    /// "method", "path", "query", "headers" and "body".
    [[nodiscard]] QJsonArray requests(const QString &path = {});
    [[nodiscard]] int count(const QString &path = {}, const QString &method = {});
    void resetRequests();
    /// Every authorisation code, access token and refresh token handed out so far.
    [[nodiscard]] QStringList secrets();

    /// endlessBody: a 200 answer without a length whose body goes on far beyond any sane document.
    enum class FaultKind { status, nonJson, slow, dropConnection, endlessBody };
    struct Fault
    {
        FaultKind kind = FaultKind::status;
        int status = 500;
        std::chrono::milliseconds delay{0};
        /// How many requests it spoils; 0 means all until clearFaults.
        int times = 0;
    };
    /// Requests for path get this answer instead of the service's (faults queue per path).
    void fail(const QString &path, const Fault &fault);
    void clearFaults();

    void setTokenLifetime(std::chrono::seconds lifetime);
    /// Every access token issued so far now counts as expired.
    void expireAccessTokens();
    /// The login page's redirect carries this state and/or code instead of the right ones.
    void tamperWithCallback(const std::optional<QString> &state, const std::optional<QString> &code);
    /// What the deny button sends back as "error".
    void setDenyError(const QString &text);
    /// The release document at releases/version.json; none answers 404.
    void setReleaseDocument(const std::optional<QJsonObject> &document);

    /// One raw control command (see the script); the answer object.
    QJsonObject command(const QJsonObject &command);

private:
    QTemporaryDir m_work;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_caPath;
    QString m_spki;
};

} // namespace quillon::test
