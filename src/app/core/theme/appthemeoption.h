#pragma once

#include "core/theme/themecolors.h"

#include <QString>

#include <array>
#include <optional>

namespace quillon {

/// Which of the two colour sets of an option is on screen.
enum class RenderingMode { followSystem, light, dark };

/// One of the five appearance choices. Wraps the enumeration so the stored id, label and
/// colour sets travel with the value; it converts to Value for switch statements.
class AppThemeOption final
{
public:
    /// In settings dropdown order.
    enum Value { system, light, dark, lightMinimal, darkMinimal };

    constexpr AppThemeOption(Value value) : m_value(value) {} // NOLINT(google-explicit-constructor)
    constexpr operator Value() const { return m_value; } // NOLINT(google-explicit-constructor)

    /// All options in dropdown order.
    [[nodiscard]] static const std::array<AppThemeOption, 5> &all();

    /// The option whose stored id is exactly id; system for anything else, including none.
    [[nodiscard]] static AppThemeOption fromId(const std::optional<QString> &id);

    /// Maps the earlier theme_mode/theme_family pair. An absent family counts as "minimal",
    /// because that is what the earlier versions showed by default.
    [[nodiscard]] static AppThemeOption fromLegacy(const std::optional<QString> &family, const QString &mode);

    /// The id kept under "theme_option": "system", "light", "dark", "light_minimal", "dark_minimal".
    [[nodiscard]] QString id() const;
    /// The dropdown label, e.g. "Use System".
    [[nodiscard]] QString label() const;
    [[nodiscard]] RenderingMode renderingMode() const;
    [[nodiscard]] const ThemeColors &lightColors() const;
    [[nodiscard]] const ThemeColors &darkColors() const;
    /// The simplified theme the context overlay understands: "system", "light" or "dark".
    [[nodiscard]] QString overlayTheme() const;

private:
    Value m_value;
};

} // namespace quillon
