/*
 * Turns the service addresses set at build time into URLs and joins request paths onto them; an
 * empty address stays an empty URL throughout.
 */
#include "core/network/serviceendpoints.h"

namespace quillon {

namespace {

// A trailing slash would double the one every path starts with.
QUrl origin(const char *address)
{
    QString text = QString::fromUtf8(address).trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // A setting of only spaces or slashes has been trimmed to nothing by now and counts as empty.
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode);
}

QUrl appendPath(const QUrl &base, const QString &path)
{
    if (base.isEmpty())
        return {};
    // The path must bring its own leading slash, as none is added: a base ending in /v1/ with /me
    // gives /v1/me.
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return QUrl(text + path, QUrl::StrictMode);
}

} // namespace

ServiceEndpoints ServiceEndpoints::fromBuild()
{
    ServiceEndpoints endpoints;
    endpoints.accountService = origin(QUILLON_ACCOUNT_SERVICE_URL);
    endpoints.downloadStore = origin(QUILLON_DOWNLOAD_STORE_URL);
    endpoints.website = origin(QUILLON_WEBSITE_URL);
    return endpoints;
}

QUrl ServiceEndpoints::accountUrl(const QString &path) const
{
    return appendPath(accountService, path);
}

QUrl ServiceEndpoints::releaseDocumentUrl() const
{
    return appendPath(downloadStore, QStringLiteral("/releases/version.json"));
}

} // namespace quillon
