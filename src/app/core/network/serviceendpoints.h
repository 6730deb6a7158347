#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace quillon {

/// Where the maker's services are, as the build sets them. An empty address means the build
/// has no such service: the features that use it are off and nothing is ever sent to it.
struct ServiceEndpoints
{
    /// HTTPS origin of the account service; every call appends its path unchanged.
    QUrl accountService;
    /// Origin of the download store that publishes the release document.
    QUrl downloadStore;
    /// The product's website.
    QUrl website;
    /// Certificate authorities trusted besides the system's. Only tests add one, for the
    /// stand-in service they start; no user setting reaches it.
    QList<QSslCertificate> extraCaCertificates;

    /// The addresses this build was configured with.
    [[nodiscard]] static ServiceEndpoints fromBuild();

    [[nodiscard]] bool hasAccountService() const { return !accountService.isEmpty(); }
    [[nodiscard]] bool hasReleaseFeed() const { return !downloadStore.isEmpty(); }
    [[nodiscard]] bool hasWebsite() const { return !website.isEmpty(); }

    /// The account service's base address followed by path ("/api/me").
    [[nodiscard]] QUrl accountUrl(const QString &path) const;
    /// "releases/version.json" on the download store.
    [[nodiscard]] QUrl releaseDocumentUrl() const;
};

} // namespace quillon
