/*
 * Fetches the release document over HTTP and tells how the running version stands against a
 * version text. checkVersion() awaits the client, passes the body of a 200 response to
 * readDocument() and turns other outcomes, exceptions included, into a logged VersionCheckError.
 * Judging the fetched versions is a separate step: the static functions take a version text and
 * need neither a fetch nor a service object.
 */
#include "core/updates/versionservice.h"

#include "core/network/httpclient.h"
#include "core/updates/appversion.h"
#include "core/updates/versioncomparison.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillon {

namespace {

VersionCheckError failure(const QString &message)
{
    qDebug().noquote() << QStringLiteral("Version check: ") + message;
    return {message};
}

// A key that is present with anything but a text counts as missing.
std::optional<QString> textAt(const QJsonObject &document, const QString &key)
{
    const QJsonValue value = document.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

VersionCheckResult readDocument(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failure(QStringLiteral("Malformed response: ") + parseError.errorString());
    if (!document.isObject())
        return failure(QStringLiteral("Malformed response: the document is not a JSON object"));
    const QJsonObject object = document.object();
    const std::optional<QString> latest = textAt(object, QStringLiteral("latestVersion"));
    const std::optional<QString> minimum = textAt(object, QStringLiteral("minimumVersion"));
    // The key is chosen by presence, not by type: a downloadPageUrl that is present but not a text
    // fails the check below instead of falling back to releaseNotesUrl.
    const QString pageKey = object.contains(QStringLiteral("downloadPageUrl")) ? QStringLiteral("downloadPageUrl")
                                                                              : QStringLiteral("releaseNotesUrl");
    const std::optional<QString> page = textAt(object, pageKey);
    if (!latest || !minimum || !page) {
        qDebug().noquote() << "Version check: missing required fields in manifest";
        return VersionCheckError{QStringLiteral("Missing required fields in manifest")};
    }
    // Three texts in the order of VersionInfo's fields; swapped ones would still compile.
    return VersionCheckSuccess{{*latest, *minimum, *page}};
}

} // namespace

VersionService::VersionService(QUrl releaseDocumentUrl, QList<QSslCertificate> extraCaCertificates,
                               std::chrono::milliseconds timeLimit)
    : m_url(std::move(releaseDocumentUrl))
    , m_client(std::make_unique<HttpClient>(extraCaCertificates))
    , m_timeLimit(timeLimit)
{
}

// Defaulted here because destroying m_client needs the complete HttpClient, which the header only
// declares.
VersionService::VersionService(VersionService &&) noexcept = default;
VersionService::~VersionService() = default;

QCoro::Task<VersionCheckResult> VersionService::checkVersion() const
{
    try {
        const HttpResponse response = co_await m_client->get(m_url, {}, m_timeLimit);
        if (response.status != 200)
            co_return failure(QStringLiteral("Server returned %1").arg(response.status));
        co_return readDocument(response.body);
    } catch (const HttpException &error) {
        switch (error.kind()) {
        case HttpException::Kind::connection:
            co_return failure(QStringLiteral("Network unreachable: ") + error.message());
        case HttpException::Kind::timeout:
            co_return failure(QStringLiteral("Request timed out: ") + error.message());
        case HttpException::Kind::other:
            co_return failure(QStringLiteral("HTTP error: ") + error.message());
        }
        // Reached if kind() holds none of the enumerators above, so that the coroutine still ends
        // with an error.
        co_return failure(QStringLiteral("HTTP error: ") + error.message());
    } catch (...) {
        co_return failure(QStringLiteral("Unexpected error: ") + describeError(std::current_exception()));
    }
}

int VersionService::compareVersions(const QString &other)
{
    // Qualified, because the one-argument member of the same name hides the free function here.
    return quillon::compareVersions(appVersion, other);
}

bool VersionService::isUpdateRequired(const QString &minimumVersion)
{
    // Equal versions need no update. Running "v0.1.0-preview.31" against a minimum of "0.1.0"
    // gives -1, a pre-release being older than its release, so the update is required.
    return compareVersions(minimumVersion) < 0;
}

} // namespace quillon
