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
    const Row rows[] = {
        {AppThemeOption::system, "system", "Use System", warmLight, warmDark, RenderingMode::followSystem, "system"},
        {AppThemeOption::light, "light", "Light", warmLight, warmDark, RenderingMode::light, "light"},
        {AppThemeOption::dark, "dark", "Dark", warmLight, warmDark, RenderingMode::dark, "dark"},
        {AppThemeOption::lightMinimal, "light_minimal", "Light Minimal", minLight, minDark, RenderingMode::light, "light"},
        {AppThemeOption::darkMinimal, "dark_minimal", "Dark Minimal", minLight, minDark, RenderingMode::dark, "dark"},
    };
    ASSERT_EQ(AppThemeOption::all().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(AppThemeOption::all()[i], row.option) << "dropdown order";
        EXPECT_EQ(row.option.id(), QLatin1String(row.id));
        EXPECT_EQ(row.option.label(), QLatin1String(row.label));
        EXPECT_EQ(&row.option.lightColors(), row.light);
        EXPECT_EQ(&row.option.darkColors(), row.dark);
        EXPECT_EQ(row.option.renderingMode(), row.mode);
        EXPECT_EQ(row.option.overlayTheme(), QLatin1String(row.overlay));
        EXPECT_EQ(AppThemeOption::fromId(row.option.id()), row.option);
    }
}

TEST(AppThemeOption, FromIdFallsBackToSystemForAnythingUnknown)
{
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

TEST(ThemeColors, SetsHoldTheDesignedArgbValues)
{
    struct Case
    {
        const char *what;
        const ThemeColors &set;
        QColor ThemeColors::*field;
        QRgb argb;
    };
    const ThemeColors &wl = ThemeColors::warmLight();
    const ThemeColors &wd = ThemeColors::warmDark();
    const ThemeColors &ml = ThemeColors::minimalLight();
    const ThemeColors &md = ThemeColors::minimalDark();
    const Case cases[] = {
        {"warm light background", wl, &ThemeColors::background, 0xFFF6F4F1},
        {"warm light selected", wl, &ThemeColors::selected, 0xFFDEE3D7},
        {"warm light focus", wl, &ThemeColors::focus, 0xFF1A1A1A},
        {"warm light shadow", wl, &ThemeColors::shadow, 0x1A000000},
        {"warm dark surfaceRaised", wd, &ThemeColors::surfaceRaised, 0xFF242424},
        {"warm dark hoverSubtle", wd, &ThemeColors::hoverSubtle, 0xFF262724},
        {"warm dark buttonFill", wd, &ThemeColors::buttonFill, 0xFF2E2E2E},
        {"warm dark accentSecondary", wd, &ThemeColors::accentSecondary, 0xFFBDC7AE},
        {"minimal light textHint", ml, &ThemeColors::textHint, 0xFFA1A1AA},
        {"minimal light onAccent", ml, &ThemeColors::onAccent, 0xFFFFFFFF},
        {"minimal light accentSecondary", ml, &ThemeColors::accentSecondary, 0xFF14B8A6},
        {"minimal dark background", md, &ThemeColors::background, 0xFF09090B},
        {"minimal dark textHint", md, &ThemeColors::textHint, 0xFF52525B},
        {"minimal dark shadow", md, &ThemeColors::shadow, 0x66000000},
        {"minimal dark focus", md, &ThemeColors::focus, 0xFF14B8A6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((c.set.*c.field).rgba(), c.argb) << std::hex << (c.set.*c.field).rgba();
    }

    const struct
    {
        const ThemeColors &set;
        QRgb firstGlow;
        QRgb lastGlow;
        double opacity;
    } glows[] = {{wl, 0xFFACB99A, 0xFFBDC7AE, 0.7}, {wd, 0xFFACB99A, 0xFFBDC7AE, 0.8},
                 {ml, 0xFFFFA726, 0xFF42A5F5, 0.7}, {md, 0xFFFFA726, 0xFF42A5F5, 0.8}};
    for (const auto &g : glows) {
        EXPECT_EQ(g.set.glowColors.front().rgba(), g.firstGlow);
        EXPECT_EQ(g.set.glowColors.back().rgba(), g.lastGlow);
        EXPECT_DOUBLE_EQ(g.set.glowOpacity, g.opacity);
    }
    EXPECT_NE(wl, wd);
    EXPECT_NE(ml, md);
    EXPECT_NE(wl, ml);
}
