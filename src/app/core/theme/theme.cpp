/*
 * Picks the colour set on screen from the chosen option and the desktop's dark flag. A change of
 * either leads to update(), which resolves the rendering mode and points m_colors at one of the
 * option's two sets. setOption() changes no colours itself: it goes through the notifier, whose
 * signal leads back to update().
 */
#include "core/theme/theme.h"

#include "core/errors/appexception.h"
#include "core/theme/systemcolorscheme.h"
#include "core/theme/themenotifier.h"

#include <QDebug>
#include <QVariantMap>

namespace quillon {

Theme::Theme(ThemeNotifier *notifier, SystemColorScheme *systemScheme, QObject *parent)
    : QObject(parent)
    , m_notifier(notifier)
    , m_systemScheme(systemScheme)
{
    connect(m_notifier, &ThemeNotifier::optionChanged, this, [this] {
        Q_EMIT optionChanged();
        update();
    });
    connect(m_systemScheme, &SystemColorScheme::prefersDarkChanged, this, &Theme::update);
    // m_colors is null until this call, and the colour getters dereference it without a check.
    update();
}

QString Theme::option() const
{
    return m_notifier->option().id();
}

QVariantList Theme::options() const
{
    QVariantList list;
    for (const AppThemeOption option : AppThemeOption::all())
        list.append(QVariantMap{{QStringLiteral("id"), option.id()}, {QStringLiteral("label"), option.label()}});
    return list;
}

void Theme::setOption(const QString &id)
{
    try {
        // The notifier applies and announces the option before it saves, so the colours have
        // already changed when a failed write lands in the handler.
        m_notifier->setTheme(AppThemeOption::fromId(id));
    } catch (const AppException &e) {
        qDebug().noquote() << "Saving the theme option failed:" << e.toString();
    }
}

QVariantList Theme::glowColors() const
{
    QVariantList list;
    for (const QColor &color : m_colors->glowColors)
        list.append(color);
    return list;
}

void Theme::update()
{
    const AppThemeOption option = m_notifier->option();
    bool dark = false;
    switch (option.renderingMode()) {
    case RenderingMode::followSystem:
        dark = m_systemScheme->prefersDark();
        break;
    case RenderingMode::light:
        dark = false;
        break;
    case RenderingMode::dark:
        dark = true;
        break;
    }
    const ThemeColors *colors = dark ? &option.darkColors() : &option.lightColors();
    // Sets are compared by address, and the pointer outlives the local option, so the option must
    // hand out references to long-lived objects.
    if (colors == m_colors)
        return;
    m_colors = colors;
    m_dark = dark;
    Q_EMIT colorsChanged();
}

} // namespace quillon
