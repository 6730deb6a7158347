#pragma once

#include <QObject>
#include <QString>

namespace quillon {

/// Whether the palette offers a newer version, and where to get it. Once shown, the offer stays
/// until the process ends. Also opens the download page for the update prompts.
class UpdateAvailableNotifier final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY changed)
    Q_PROPERTY(QString downloadUrl READ downloadUrl NOTIFY changed)

public:
    explicit UpdateAvailableNotifier(QObject *parent = nullptr);

    [[nodiscard]] bool isVisible() const { return m_visible; }
    [[nodiscard]] const QString &latestVersion() const { return m_latestVersion; }
    [[nodiscard]] const QString &downloadUrl() const { return m_downloadUrl; }

    void showUpdateAvailable(const QString &downloadUrl, const QString &latestVersion);

    /// Opens the page in the default browser when the desktop can; otherwise nothing happens.
    /// Only web addresses are opened: the address comes from a downloaded document.
    Q_INVOKABLE static bool openDownloadPage(const QString &url);

Q_SIGNALS:
    void changed();

private:
    bool m_visible = false;
    QString m_latestVersion;
    QString m_downloadUrl;
};

} // namespace quillon
