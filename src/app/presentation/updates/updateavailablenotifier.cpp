/*
 * Holds the latest update offer as state that property bindings follow, and passes web addresses
 * on to the desktop's browser.
 */
#include "presentation/updates/updateavailablenotifier.h"

#include <QDesktopServices>
#include <QUrl>

namespace quillon {

UpdateAvailableNotifier::UpdateAvailableNotifier(QObject *parent)
    : QObject(parent)
{
}

void UpdateAvailableNotifier::showUpdateAvailable(const QString &downloadUrl, const QString &latestVersion)
{
    // Repeating the offer already shown emits nothing; a different version or address replaces it
    // and signals again.
    if (m_visible && m_downloadUrl == downloadUrl && m_latestVersion == latestVersion)
        return;
    m_visible = true;
    m_downloadUrl = downloadUrl;
    m_latestVersion = latestVersion;
    Q_EMIT changed();
}

bool UpdateAvailableNotifier::openDownloadPage(const QString &url)
{
    // Strict parsing makes a malformed address invalid instead of repairing it.
    const QUrl page(url, QUrl::StrictMode);
    const bool web = page.isValid() && (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http"));
    return web && QDesktopServices::openUrl(page);
}

} // namespace quillon
