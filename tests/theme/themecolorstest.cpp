/*
 * Compares the theme's colour properties with a table of literal values. For each of four options
 * a notifier and a Theme are built, and the properties are fetched by name through Qt's property
 * system. asWritten() turns the resulting QVariant into the table's notation, so colours, colour
 * lists and numbers can share one string comparison. The option array and the value columns are
 * tied together by index alone and must keep the same order.
 */
#include "core/theme/appthemeoption.h"
#include "core/theme/systemcolorscheme.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"

#include <QColor>
#include <QVariantList>

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace quillon;

namespace {

// A property as written in the colour table: #AARRGGBB, a comma-separated list, or a number.
std::string asWritten(const QVariant &value)
{
    // name() writes lower-case hex digits, so toUpper() brings them to the table's form. Alpha
    // comes first: the shadow "#1A000000" is black with alpha 0x1A, 26 of 255.
    if (value.typeId() == QMetaType::QColor)
        return value.value<QColor>().name(QColor::HexArgb).toUpper().toStdString();
    // The list's elements go through this function again and are joined with ", ", the separator
    // used in the glow strings below.
    if (value.typeId() == QMetaType::QVariantList) {
        std::string colours;
        for (const QVariant &colour : value.toList())
            colours += (colours.empty() ? "" : ", ") + asWritten(colour);
        return colours;
    }
    // Other types are read as a number: 0.7 becomes "0.7", since QString::number keeps six
    // significant digits by default and so hides binary rounding. A value that can't be converted
    // comes out as "0".
    return QString::number(value.toDouble()).toStdString();
}

} // namespace

// Every value of the four colour sets, read the way the views read them: through the theme's
// properties, with each set on screen in turn.
TEST(ThemeColors, EveryValueOfTheFourSets)
{
    // The index into this array also selects the column in values, so reordering one without the
    // other compares the wrong sets.
    const std::array<AppThemeOption, 4> showing = {AppThemeOption::light, AppThemeOption::dark,
                                                   AppThemeOption::lightMinimal, AppThemeOption::darkMinimal};
    const std::string warmGlow = "#FFACB99A, #FFDDD8C4, #FFCDD5C2, #FFBDC7AE";
    const std::string minimalGlow = "#FFFFA726, #FFFF7043, #FFAB47BC, #FF42A5F5";
    // A row pairs a property name with its expected text for the four sets. The glow rows repeat
    // one string per family because light and dark share their glow colours; only glowOpacity
    // differs, 0.7 against 0.8.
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
        {"textMuted", {"#FF757575", "#FFA3A3A3", "#FF71717A", "#FF71717A"}},
        {"textHint", {"#FF757575", "#FFA3A3A3", "#FFA1A1AA", "#FF52525B"}},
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
        {"onAccent", {"#FF1A1A1A", "#FF1A1A1A", "#FFFFFFFF", "#FFFFFFFF"}},
        {"accentSecondary", {"#FFCDD5C2", "#FFBDC7AE", "#FF14B8A6", "#FF0D9488"}},
    };
    // 23 rows times 4 sets make 92 values. A row added or removed must be matched here, which
    // keeps one from getting lost unnoticed.
    ASSERT_EQ(std::size(table) * showing.size(), 92u);

    for (std::size_t set = 0; set < showing.size(); ++set) {
        SCOPED_TRACE(showing[set].id().toStdString());
        // These options fix light or dark themselves, so the desktop's scheme has no influence on
        // which set is shown. New objects for each set keep the passes independent.
        SystemColorScheme scheme(SystemColorScheme::Source::paletteOnly);
        ThemeNotifier notifier;
        // Chosen before the Theme exists, so the Theme has to take the option from the notifier
        // when it is built.
        notifier.setTheme(showing[set]);
        const Theme theme(&notifier, &scheme);
        for (const auto &row : table) {
            const QVariant value = theme.property(row.field);
            // property() returns an invalid QVariant for an unknown name, which asWritten() would
            // turn into "0"; stopping here names the missing property instead.
            ASSERT_TRUE(value.isValid()) << row.field << " is not a property of the theme";
            EXPECT_EQ(asWritten(value), row.values[set]) << row.field;
        }
    }
}
