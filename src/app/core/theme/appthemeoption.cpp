/*
 * Maps each appearance choice to its stored id, label, rendering mode and colour sets, and maps
 * stored text back to a choice. Reading never fails, since unknown input becomes system. The
 * switches have no default case, so a new Value needs a case in each of them as well as an entry
 * in all(), or fromId() will not find it.
 */
#include "core/theme/appthemeoption.h"

namespace quillon {

const std::array<AppThemeOption, 5> &AppThemeOption::all()
{
    static const std::array<AppThemeOption, 5> options{system, light, dark, lightMinimal, darkMinimal};
    return options;
}

AppThemeOption AppThemeOption::fromId(const std::optional<QString> &id)
{
    if (!id)
        return system;
    for (const AppThemeOption option : all()) {
        if (option.id() == *id)
            return option;
    }
    return system;
}

AppThemeOption AppThemeOption::fromLegacy(const std::optional<QString> &family, const QString &mode)
{
    // Any family other than "minimal" selects the plain variants: no family with "dark" gives
    // darkMinimal, while another family with "dark" gives dark. An unrecognised mode gives system
    // whatever the family.
    const bool minimal = !family || *family == QLatin1String("minimal");
    if (mode == QLatin1String("light"))
        return minimal ? lightMinimal : light;
    if (mode == QLatin1String("dark"))
        return minimal ? darkMinimal : dark;
    return system;
}

QString AppThemeOption::id() const
{
    switch (m_value) {
    case system:
        return QStringLiteral("system");
    case light:
        return QStringLiteral("light");
    case dark:
        return QStringLiteral("dark");
    case lightMinimal:
        return QStringLiteral("light_minimal");
    case darkMinimal:
        return QStringLiteral("dark_minimal");
    }
    Q_UNREACHABLE();
}

QString AppThemeOption::label() const
{
    switch (m_value) {
    case system:
        return QStringLiteral("Use System");
    case light:
        return QStringLiteral("Light");
    case dark:
        return QStringLiteral("Dark");
    case lightMinimal:
        return QStringLiteral("Light Minimal");
    case darkMinimal:
        return QStringLiteral("Dark Minimal");
    }
    Q_UNREACHABLE();
}

RenderingMode AppThemeOption::renderingMode() const
{
    switch (m_value) {
    case system:
        return RenderingMode::followSystem;
    case light:
    case lightMinimal:
        return RenderingMode::light;
    case dark:
    case darkMinimal:
        return RenderingMode::dark;
    }
    Q_UNREACHABLE();
}

const ThemeColors &AppThemeOption::lightColors() const
{
    // Only the family matters here, not the mode: darkMinimal still answers with the minimal light
    // set, and system uses the warm one.
    const bool minimal = m_value == lightMinimal || m_value == darkMinimal;
    return minimal ? ThemeColors::minimalLight() : ThemeColors::warmLight();
}

const ThemeColors &AppThemeOption::darkColors() const
{
    const bool minimal = m_value == lightMinimal || m_value == darkMinimal;
    return minimal ? ThemeColors::minimalDark() : ThemeColors::warmDark();
}

QString AppThemeOption::overlayTheme() const
{
    // Switching on the mode rather than the value folds the families together, so dark and
    // darkMinimal both give "dark".
    switch (renderingMode()) {
    case RenderingMode::followSystem:
        return QStringLiteral("system");
    case RenderingMode::light:
        return QStringLiteral("light");
    case RenderingMode::dark:
        return QStringLiteral("dark");
    }
    Q_UNREACHABLE();
}

} // namespace quillon
