/*
 * Keeps the chosen option in memory and passes each choice on to the preferences service when
 * there is one.
 */
#include "core/theme/themenotifier.h"

#include "core/preferences/preferencesservice.h"

namespace quillon {

ThemeNotifier::ThemeNotifier(PreferencesService *preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_option(preferences ? AppThemeOption::fromId(preferences->getThemeOption())
                            : AppThemeOption(AppThemeOption::system))
{
}

void ThemeNotifier::setTheme(AppThemeOption option)
{
    if (option != m_option) {
        m_option = option;
        Q_EMIT optionChanged(option);
    }
    // Saving comes last, so a throwing store leaves the option applied and announced. It also runs
    // for an unchanged option, so choosing it again retries a failed save.
    if (m_preferences)
        m_preferences->setThemeOption(option.id());
}

} // namespace quillon
