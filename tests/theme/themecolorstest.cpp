/*
 * Pins down the theme's colours in two ways: a table of exact values for each of the four sets,
 * and a minimum contrast between text and the surfaces behind it. Both tests choose a set through
 * ThemeNotifier, build a Theme on it and read the values as properties by name. The first turns
 * each value into text, so that colours, lists and numbers compare in one table. The second relies
 * on the first for the names it uses being real properties.
 */
#include "core/theme/appthemeoption.h"
#include "core/theme/systemcolorscheme.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"

#include <QColor>
#include <QVariantList>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using namespace quillon;

namespace {

// A property as written in the colour table: #AARRGGBB, a comma-separated list, or a number.
std::string asWritten(const QVariant &value)
{
    // name() writes lower-case hex, so it is raised to match the table. HexArgb keeps the alpha in
    // front: black at alpha 0x66 reads "#66000000".
    if (value.typeId() == QMetaType::QColor)
        return value.value<QColor>().name(QColor::HexArgb).toUpper().toStdString();
    if (value.typeId() == QMetaType::QVariantList) {
        std::string colours;
        // Each entry goes through this function again, and the separator is put before all but the
        // first, giving "#FFACB99A, #FFDDD8C4" for two colours.
        for (const QVariant &colour : value.toList())
            colours += (colours.empty() ? "" : ", ") + asWritten(colour);
        return colours;
    }
    // Six significant digits are written, so 0.7 held in a float still reads "0.7". An invalid
    // variant would read "0", which is why the caller checks validity first.
    return QString::number(value.toDouble()).toStdString();
}

} // namespace

// Every value of the four colour sets, read the way the views read them: through the theme's
// properties, with each set on screen in turn.
TEST(ThemeColors, EveryValueOfTheFourSets)
{
    // The order must match the columns of the table below, since one index picks both the theme
    // and the expected value.
    const std::array<AppThemeOption, 4> showing = {AppThemeOption::light, AppThemeOption::dark,
                                                   AppThemeOption::lightMinimal, AppThemeOption::darkMinimal};
    const std::string warmGlow = "#FFACB99A, #FFDDD8C4, #FFCDD5C2, #FFBDC7AE";
    const std::string minimalGlow = "#FFFFA726, #FFFF7043, #FFAB47BC, #FF42A5F5";
    const struct
    {
        const char *field;
        std::array<std::string, 4> values; // warm light, warm dark, minimal light, minimal dark
    } table[] = {
        {"background", {"#FFF6F4F1", "#FF1A1A1A", "#FFFFFFFF", "#FF09090B"}},
        {"surface", {"#FFF6F4F1", "#FF1A1A1A", "#FFFFFFFF", "#FF09090B"}},
        {"surfaceRaised", {"#FFFFFFFF", "#FF242424", "#FFFAFAFA", "#FF18181B"}},
        {"textPrimary", {"#FF1A1A1A", "#FFFFFFFF", "#FF09090B", "#FFFAFAFA"}},
        {"textSecondary", {"#FF484848", "#FFD1D1D1", "#FF52525B", "#FFA1A1AA"}},
        {"textMuted", {"#FF636363", "#FFA6A6A6", "#FF65656D", "#FF8D8D95"}},
        {"textHint", {"#FF636363", "#FFA6A6A6", "#FF65656D", "#FF8D8D95"}},
        {"textDisabled", {"#FFA3A3A3", "#FF757575", "#FFD4D4D8", "#FF3F3F46"}},
        {"border", {"#FFD1D1D1", "#FF333333", "#FFE4E4E7", "#FF27272A"}},
        {"borderSelected", {"#FFA3A3A3", "#FF484848", "#FFD4D4D8", "#FF3F3F46"}},
        {"focus", {"#FF1A1A1A", "#FFACB99A", "#FF0D9488", "#FF14B8A6"}},
        {"hover", {"#FFEEF1EB", "#FF2C2D29", "#FFF4F4F5", "#FF27272A"}},
        {"selected", {"#FFDEE3D7", "#FF3A3D36", "#FFE4E4E7", "#FF27272A"}},
        {"hoverSubtle", {"#FFEEF1EB", "#FF262724", "#FFF4F4F5", "#FF1E1E22"}},
        {"inputFill", {"#FFFFFFFF", "#FF242424", "#FFFAFAFA", "#FF18181B"}},
        {"buttonFill", {"#FFFFFFFF", "#FF2E2E2E", "#FFF4F4F5", "#FF27272A"}},
        {"buttonBorder", {"#FFD1D1D1", "#FF484848", "#FFD4D4D8", "#FF3F3F46"}},
        {"shadow", {"#1A000000", "#66000000", "#1A000000", "#66000000"}},
        {"glowColors", {warmGlow, warmGlow, minimalGlow, minimalGlow}},
        {"glowOpacity", {"0.7", "0.8", "0.7", "0.8"}},
        {"accent", {"#FFACB99A", "#FFACB99A", "#FF0D9488", "#FF14B8A6"}},
        {"onAccent", {"#FF1A1A1A", "#FF1A1A1A", "#FF09090B", "#FF09090B"}},
        {"accentSecondary", {"#FFCDD5C2", "#FFBDC7AE", "#FF14B8A6", "#FF0D9488"}},
    };
    // 23 rows times 4 sets make 92. A row added or dropped fails here until the number is changed
    // with it.
    ASSERT_EQ(std::size(table) * showing.size(), 92u);

    for (std::size_t set = 0; set < showing.size(); ++set) {
        SCOPED_TRACE(showing[set].id().toStdString());
        // Built anew for each set, so nothing carries over from the one before. The theme is given
        // pointers to both objects and is declared after them, so it is destroyed first.
        SystemColorScheme scheme(SystemColorScheme::Source::paletteOnly);
        ThemeNotifier notifier;
        notifier.setTheme(showing[set]);
        const Theme theme(&notifier, &scheme);
        for (const auto &row : table) {
            const QVariant value = theme.property(row.field);
            // property() gives an invalid variant for an unknown name. That ends the test, while a
            // wrong value below only records a failure, so one run can list every colour that
            // differs.
            ASSERT_TRUE(value.isValid()) << row.field << " is not a property of the theme";
            EXPECT_EQ(asWritten(value), row.values[set]) << row.field;
        }
    }
}

namespace {

// WCAG's contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance, from 0 for black to 1 for white, as the three weights add up to 1. Alpha
    // is ignored, so the result only holds for opaque colours.
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double channel) {
            // Undoes the sRGB curve, which is a straight line near black. Channel 0x09 is 0.035
            // and is divided, giving about 0.0027; 0x1A is 0.102 and takes the power, giving about
            // 0.0103.
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const auto [darker, lighter] = std::minmax(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace

// Every text colour reads at 4.5:1 or better on every surface text is drawn on, the highlighted
// row included, and so does the text on accent-filled buttons.
TEST(ThemeColors, EveryTextReadsAtFourAndAHalfToOneInEverySet)
{
    // textDisabled is not held to the ratio. "surface" is not listed either, but the table above
    // gives it the same values as "background" in every set.
    const char *const texts[] = {"textPrimary", "textSecondary", "textMuted", "textHint"};
    const char *const surfaces[] = {"background", "surfaceRaised", "inputFill", "buttonFill", "hover", "selected"};
    for (const AppThemeOption option : {AppThemeOption::light, AppThemeOption::dark, AppThemeOption::lightMinimal,
                                        AppThemeOption::darkMinimal}) {
        SCOPED_TRACE(option.id().toStdString());
        SystemColorScheme scheme(SystemColorScheme::Source::paletteOnly);
        ThemeNotifier notifier;
        notifier.setTheme(option);
        const Theme theme(&notifier, &scheme);
        // An unknown name would give an invalid colour here and no error. The table test asserts
        // that each name used in this test exists, so a name added to these lists belongs in the
        // table too.
        const auto colour = [&](const char *name) { return theme.property(name).value<QColor>(); };
        // Every text is paired with every surface, 4 times 6, which with the accent pair below
        // makes 25 checks for each set.
        for (const char *text : texts) {
            for (const char *surface : surfaces)
                EXPECT_GE(contrast(colour(text), colour(surface)), 4.5) << text << " on " << surface;
        }
        // onAccent is checked against the accent fill alone, since it is the colour of text on
        // that fill and not on the surfaces above.
        EXPECT_GE(contrast(colour("onAccent"), colour("accent")), 4.5);
    }
}
