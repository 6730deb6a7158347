/*
 * Reduces two inputs, the portal's stated preference and the application palette, to one
 * dark-or-light flag. Portal values arrive through the connection made in watch(), palette changes
 * through an event filter on the application object. Both end in update(), which works out the
 * flag again and signals only when it differs from the stored one.
 */
#include "core/theme/systemcolorscheme.h"

#include "core/theme/colorschemeportal.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace quillon {

namespace {

bool paletteIsDark()
{
    if (!qGuiApp)
        return false;
    // Lightness runs from 0 to 255, so 128 splits it in half: a window colour of #1A1A1A gives 26
    // and counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

SystemColorScheme::Preference toPreference(uint value)
{
    switch (value) {
    case 1:
        return SystemColorScheme::Preference::preferDark;
    case 2:
        return SystemColorScheme::Preference::preferLight;
    // A value other than 1 or 2 leaves the decision to the palette.
    default:
        return SystemColorScheme::Preference::noPreference;
    }
}

} // namespace

SystemColorScheme::SystemColorScheme(Source source, QObject *parent) : QObject(parent)
{
    // The palette supplies the first value because a portal answer can only come later, if it
    // comes at all.
    m_prefersDark = paletteIsDark();
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
    if (source == Source::desktopPortal)
        watch(new ColorSchemePortal(QDBusConnection::sessionBus(), this));
}

SystemColorScheme::SystemColorScheme(ColorSchemePortal *portal, QObject *parent)
    : SystemColorScheme(Source::paletteOnly, parent)
{
    portal->setParent(this);
    watch(portal);
}

void SystemColorScheme::watch(ColorSchemePortal *portal)
{
    connect(portal, &ColorSchemePortal::colorSchemeChanged, this,
            [this](uint value) { setPortalPreference(toPreference(value)); });
}

SystemColorScheme::~SystemColorScheme() = default;

void SystemColorScheme::setPortalPreference(Preference preference)
{
    m_preference = preference;
    update();
}

bool SystemColorScheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    // The event is only observed here; the base class returns false, so it still reaches the
    // application.
    return QObject::eventFilter(watched, event);
}

void SystemColorScheme::update()
{
    bool dark = false;
    switch (m_preference) {
    case Preference::preferDark:
        dark = true;
        break;
    case Preference::preferLight:
        dark = false;
        break;
    case Preference::noPreference:
        dark = paletteIsDark();
        break;
    }
    if (dark == m_prefersDark)
        return;
    m_prefersDark = dark;
    Q_EMIT prefersDarkChanged(dark);
}

} // namespace quillon
