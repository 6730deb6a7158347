/*
 * Holds the four fixed colour sets and hands each one out by const reference. Each set is built on
 * the first call of its function and then stays in place until the program ends, so Theme can keep
 * a plain pointer to the current set and switch sets by changing that pointer. The two warm sets
 * share one array of glow colours and the two minimal sets share another, while the glow opacity
 * follows light (0.7) or dark (0.8).
 */
#include "core/theme/themecolors.h"

namespace quillon {

namespace {

// Takes 0xAARRGGBB: 0x1A000000 is black with alpha 26 of 255, about a tenth opaque.
QColor argb(QRgb value)
{
    // QColor's constructor from a QRgb ignores the alpha byte, which would turn the translucent
    // shadows solid, so fromRgba is needed.
    return QColor::fromRgba(value);
}

// The order counts, as the glow border draws the colours in array order.
const std::array<QColor, 4> warmGlow{argb(0xFFACB99A), argb(0xFFDDD8C4), argb(0xFFCDD5C2), argb(0xFFBDC7AE)};
const std::array<QColor, 4> minimalGlow{argb(0xFFFFA726), argb(0xFFFF7043), argb(0xFFAB47BC), argb(0xFF42A5F5)};

} // namespace

const ThemeColors &ThemeColors::warmLight()
{
    // Designated initialisers must keep the order in which ThemeColors declares its fields. A
    // colour left out still compiles and becomes an invalid QColor, so a new field has to be added
    // to all four sets.
    static const ThemeColors colors{
        .background = argb(0xFFF6F4F1),
        .surface = argb(0xFFF6F4F1),
        .surfaceRaised = argb(0xFFFFFFFF),
        .textPrimary = argb(0xFF1A1A1A),
        .textSecondary = argb(0xFF484848),
        .textMuted = argb(0xFF636363),
        .textHint = argb(0xFF636363),
        .textDisabled = argb(0xFFA3A3A3),
        .border = argb(0xFFD1D1D1),
        .borderSelected = argb(0xFFA3A3A3),
        .focus = argb(0xFF1A1A1A),
        .hover = argb(0xFFEEF1EB),
        .selected = argb(0xFFDEE3D7),
        .hoverSubtle = argb(0xFFEEF1EB),
        .inputFill = argb(0xFFFFFFFF),
        .buttonFill = argb(0xFFFFFFFF),
        .buttonBorder = argb(0xFFD1D1D1),
        .shadow = argb(0x1A000000),
        .glowColors = warmGlow,
        .glowOpacity = 0.7,
        .accent = argb(0xFFACB99A),
        .onAccent = argb(0xFF1A1A1A),
        .accentSecondary = argb(0xFFCDD5C2),
    };
    return colors;
}

const ThemeColors &ThemeColors::warmDark()
{
    // The accent is the same as in warmLight, but focus takes the accent here instead of
    // near-black. The shadow's alpha rises from 0x1A to 0x66, that is from 26 to 102 of 255, or 40
    // percent.
    static const ThemeColors colors{
        .background = argb(0xFF1A1A1A),
        .surface = argb(0xFF1A1A1A),
        .surfaceRaised = argb(0xFF242424),
        .textPrimary = argb(0xFFFFFFFF),
        .textSecondary = argb(0xFFD1D1D1),
        .textMuted = argb(0xFFA6A6A6),
        .textHint = argb(0xFFA6A6A6),
        .textDisabled = argb(0xFF757575),
        .border = argb(0xFF333333),
        .borderSelected = argb(0xFF484848),
        .focus = argb(0xFFACB99A),
        .hover = argb(0xFF2C2D29),
        .selected = argb(0xFF3A3D36),
        .hoverSubtle = argb(0xFF262724),
        .inputFill = argb(0xFF242424),
        .buttonFill = argb(0xFF2E2E2E),
        .buttonBorder = argb(0xFF484848),
        .shadow = argb(0x66000000),
        .glowColors = warmGlow,
        .glowOpacity = 0.8,
        .accent = argb(0xFFACB99A),
        .onAccent = argb(0xFF1A1A1A),
        .accentSecondary = argb(0xFFBDC7AE),
    };
    return colors;
}

const ThemeColors &ThemeColors::minimalLight()
{
    // Focus equals the accent in both minimal sets. The accent and accentSecondary values trade
    // places in minimalDark.
    static const ThemeColors colors{
        .background = argb(0xFFFFFFFF),
        .surface = argb(0xFFFFFFFF),
        .surfaceRaised = argb(0xFFFAFAFA),
        .textPrimary = argb(0xFF09090B),
        .textSecondary = argb(0xFF52525B),
        .textMuted = argb(0xFF65656D),
        .textHint = argb(0xFF65656D),
        .textDisabled = argb(0xFFD4D4D8),
        .border = argb(0xFFE4E4E7),
        .borderSelected = argb(0xFFD4D4D8),
        .focus = argb(0xFF0D9488),
        .hover = argb(0xFFF4F4F5),
        .selected = argb(0xFFE4E4E7),
        .hoverSubtle = argb(0xFFF4F4F5),
        .inputFill = argb(0xFFFAFAFA),
        .buttonFill = argb(0xFFF4F4F5),
        .buttonBorder = argb(0xFFD4D4D8),
        .shadow = argb(0x1A000000),
        .glowColors = minimalGlow,
        .glowOpacity = 0.7,
        .accent = argb(0xFF0D9488),
        .onAccent = argb(0xFF09090B),
        .accentSecondary = argb(0xFF14B8A6),
    };
    return colors;
}

const ThemeColors &ThemeColors::minimalDark()
{
    // Unlike in the other three sets, hover and selected have the same value here; hoverSubtle is
    // the darker step.
    static const ThemeColors colors{
        .background = argb(0xFF09090B),
        .surface = argb(0xFF09090B),
        .surfaceRaised = argb(0xFF18181B),
        .textPrimary = argb(0xFFFAFAFA),
        .textSecondary = argb(0xFFA1A1AA),
        .textMuted = argb(0xFF8D8D95),
        .textHint = argb(0xFF8D8D95),
        .textDisabled = argb(0xFF3F3F46),
        .border = argb(0xFF27272A),
        .borderSelected = argb(0xFF3F3F46),
        .focus = argb(0xFF14B8A6),
        .hover = argb(0xFF27272A),
        .selected = argb(0xFF27272A),
        .hoverSubtle = argb(0xFF1E1E22),
        .inputFill = argb(0xFF18181B),
        .buttonFill = argb(0xFF27272A),
        .buttonBorder = argb(0xFF3F3F46),
        .shadow = argb(0x66000000),
        .glowColors = minimalGlow,
        .glowOpacity = 0.8,
        .accent = argb(0xFF14B8A6),
        .onAccent = argb(0xFF09090B),
        .accentSecondary = argb(0xFF0D9488),
    };
    return colors;
}

} // namespace quillon
