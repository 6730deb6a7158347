#pragma once

#include <QObject>

namespace quillon {

class ColorSchemePortal;

/// Whether the desktop wants dark or light applications. The XDG desktop portal's
/// "color-scheme" setting decides when it states a preference; otherwise the application
/// palette's window colour does (light or dark by its lightness).
class SystemColorScheme final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool prefersDark READ prefersDark NOTIFY prefersDarkChanged)

public:
    /// The portal's values for org.freedesktop.appearance color-scheme.
    enum class Preference : uint { noPreference = 0, preferDark = 1, preferLight = 2 };

    enum class Source {
        /// Ask the desktop portal over the session bus, without blocking, and follow its changes.
        desktopPortal,
        /// Never touch D-Bus: only the palette and setPortalPreference() count.
        paletteOnly,
    };

    explicit SystemColorScheme(Source source = Source::desktopPortal, QObject *parent = nullptr);
    /// Follows the given portal watcher, taking ownership of it (tests hand in one on a private bus).
    explicit SystemColorScheme(ColorSchemePortal *portal, QObject *parent = nullptr);
    ~SystemColorScheme() override;

    [[nodiscard]] bool prefersDark() const { return m_prefersDark; }
    [[nodiscard]] Preference portalPreference() const { return m_preference; }

    /// What the portal states; called by the portal watcher, and by tests playing the desktop.
    void setPortalPreference(quillon::SystemColorScheme::Preference preference);

Q_SIGNALS:
    /// Only on a real change.
    void prefersDarkChanged(bool prefersDark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(ColorSchemePortal *portal);
    void update();

    Preference m_preference = Preference::noPreference;
    bool m_prefersDark = false;
};

} // namespace quillon
