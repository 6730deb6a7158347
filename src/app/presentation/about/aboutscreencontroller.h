#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace quillon {

/// The about screen's rules (AboutScreen.qml draws them): what it names, and the links, of
/// which the palette supplies the update check and the feedback dialog.
class AboutScreenController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString platform READ platform CONSTANT)
    /// False in a build without an account service, which has no feedback dialog to open.
    Q_PROPERTY(bool canSendFeedback READ canSendFeedback CONSTANT)
    /// False in a build without a download store.
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates CONSTANT)
    /// False in a build that names no website.
    Q_PROPERTY(bool hasWebsite READ hasWebsite CONSTANT)

public:
    struct Actions
    {
        std::function<void()> close;
        /// None in a build without a download store.
        std::function<void()> checkForUpdates;
        /// None in a build that cannot send feedback.
        std::function<void()> sendFeedback;
    };

    /// website: the product's address as the build sets it; empty when the build has none.
    AboutScreenController(QUrl website, Actions actions, QObject *parent = nullptr);

    [[nodiscard]] static QString version();
    /// "Linux" and the kind of desktop session the program runs in, e.g. "Linux (X11)".
    [[nodiscard]] static QString platform();
    [[nodiscard]] bool canSendFeedback() const { return bool(m_actions.sendFeedback); }
    [[nodiscard]] bool canCheckForUpdates() const { return bool(m_actions.checkForUpdates); }
    [[nodiscard]] bool hasWebsite() const { return m_website.isValid() && !m_website.isEmpty(); }

    Q_INVOKABLE void close();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void sendFeedback();
    /// Opens the website in the default browser; without an address, or when no browser takes
    /// it, nothing happens and nothing is said.
    Q_INVOKABLE void openWebsite();

private:
    QUrl m_website;
    Actions m_actions;
};

} // namespace quillon
