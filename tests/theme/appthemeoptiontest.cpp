/*
 * Checks how AppThemeOption turns ids and older settings into options, and what an option then
 * supplies. The tests are tables walked row by row, with SCOPED_TRACE naming the failing row. The
 * first pins the dropdown order and follows an option to its colour sets, rendering mode and
 * overlay theme, then back from its id. The other two cover input that names no option: fromId
 * must fall back to system, while fromLegacy has to combine a family that may be absent with a
 * mode.
 */
#include "core/theme/appthemeoption.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(AppThemeOption, EachOptionCarriesItsIdLabelSetsAndOverlayTheme)
{
    struct Row
    {
        AppThemeOption option;
        const char *id;
        const char *label;
        const ThemeColors *light;
        const ThemeColors *dark;
        RenderingMode mode;
        const char *overlay;
    };
    const ThemeColors *warmLight = &ThemeColors::warmLight();
    const ThemeColors *warmDark = &ThemeColors::warmDark();
    const ThemeColors *minLight = &ThemeColors::minimalLight();
    const ThemeColors *minDark = &ThemeColors::minimalDark();
    // The rows stand in the order all() must return, because the loop compares by index. The
    // overlay column carries no family: light_minimal and light both give "light".
    const Row rows[] = {
        {AppThemeOption::system, "system", "Use System", warmLight, warmDark, RenderingMode::followSystem, "system"},
        {AppThemeOption::light, "light", "Light", warmLight, warmDark, RenderingMode::light, "light"},
        {AppThemeOption::dark, "dark", "Dark", warmLight, warmDark, RenderingMode::dark, "dark"},
        {AppThemeOption::lightMinimal, "light_minimal", "Light Minimal", minLight, minDark, RenderingMode::light, "light"},
        {AppThemeOption::darkMinimal, "dark_minimal", "Dark Minimal", minLight, minDark, RenderingMode::dark, "dark"},
    };
    // Has to be fatal: the loop indexes all() by row number and would read past its end if an
    // option were missing.
    ASSERT_EQ(AppThemeOption::all().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(AppThemeOption::all()[i], row.option) << "dropdown order";
        EXPECT_EQ(row.option.id(), QLatin1String(row.id));
        EXPECT_EQ(row.option.label(), QLatin1String(row.label));
        // Addresses are compared, not colours, so an equal copy of a set would fail.
        EXPECT_EQ(&row.option.lightColors(), row.light);
        EXPECT_EQ(&row.option.darkColors(), row.dark);
        EXPECT_EQ(row.option.renderingMode(), row.mode);
        EXPECT_EQ(row.option.overlayTheme(), QLatin1String(row.overlay));
        EXPECT_EQ(AppThemeOption::fromId(row.option.id()), row.option);
    }
}

TEST(AppThemeOption, FromIdFallsBackToSystemForAnythingUnknown)
{
    // Matching is exact: "Light" fails on case, " dark" on its leading space, and "lightMinimal"
    // is the enumerator's spelling, not the id "light_minimal".
    const std::optional<QString> ids[] = {std::nullopt, QString(), QStringLiteral("Light"), QStringLiteral(" dark"),
                                          QStringLiteral("lightMinimal"), QStringLiteral("neon")};
    for (const auto &id : ids) {
        SCOPED_TRACE(id.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(AppThemeOption::fromId(id), AppThemeOption::system);
    }
}

TEST(AppThemeOption, FromLegacyTreatsAMissingFamilyAsMinimal)
{
    struct Case
    {
        std::optional<QString> family;
        const char *mode;
        AppThemeOption expected;
    };
    // An absent family and an empty one differ: nullopt with "light" gives lightMinimal, but a
    // present, empty QString with "light" gives the plain light option. An empty mode gives system
    // even when the family is "minimal".
    const Case cases[] = {
        {std::nullopt, "light", AppThemeOption::lightMinimal},
        {QStringLiteral("minimal"), "dark", AppThemeOption::darkMinimal},
        {std::nullopt, "dark", AppThemeOption::darkMinimal},
        {QStringLiteral("warm"), "dark", AppThemeOption::dark},
        {QString(), "light", AppThemeOption::light},
        {std::nullopt, "system", AppThemeOption::system},
        {QStringLiteral("minimal"), "", AppThemeOption::system},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family.value_or(QStringLiteral("<none>")).toStdString() + " / " + c.mode);
        EXPECT_EQ(AppThemeOption::fromLegacy(c.family, QLatin1String(c.mode)), c.expected);
    }
}
