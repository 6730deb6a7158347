#pragma once

#include <QColor>

#include <array>

namespace quillon {

/// One complete colour set; every view takes its colours from the current one.
/// Only the four fixed sets below exist.
struct ThemeColors
{
    QColor background;
    QColor surface;
    QColor surfaceRaised;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor textHint;
    QColor textDisabled;
    QColor border;
    QColor borderSelected;
    QColor focus;
    QColor hover;
    QColor selected;
    QColor hoverSubtle;
    QColor inputFill;
    QColor buttonFill;
    QColor buttonBorder;
    QColor shadow;
    /// The animated glow border's colours, in drawing order.
    std::array<QColor, 4> glowColors;
    double glowOpacity = 1.0;
    QColor accent;
    QColor onAccent;
    QColor accentSecondary;

    [[nodiscard]] static const ThemeColors &warmLight();
    [[nodiscard]] static const ThemeColors &warmDark();
    [[nodiscard]] static const ThemeColors &minimalLight();
    [[nodiscard]] static const ThemeColors &minimalDark();

    friend bool operator==(const ThemeColors &, const ThemeColors &) = default;
};

} // namespace quillon
