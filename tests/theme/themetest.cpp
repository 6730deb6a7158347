/*
 * Tests the path from a stored preference or desktop signal to the colours on screen.
 * ThemeNotifier holds the chosen option and stores it through PreferencesService,
 * SystemColorScheme decides whether the desktop is dark, and Theme combines the two into one
 * colour set. Several tests run steps against the same objects, so a step starts from the state
 * the previous one left and the order of the rows matters. Signal spies are cleared before a step,
 * which makes the expected counts per step.
 */
#include "core/preferences/preferencekeys.h"
#include "core/preferences/preferenceserrors.h"
#include "core/preferences/preferencesservice.h"
#include "core/theme/systemcolorscheme.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"

#include "scopedpalette.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace quillon;

namespace {

using Preference = SystemColorScheme::Preference;

// Writes an ini file holding just the given body and returns its path. Repeated calls with the
// same directory replace the file. The QFile is destroyed on return, which flushes and closes it
// before the caller opens the path.
QString iniWith(const QTemporaryDir &dir, const QByteArray &body)
{
    const QString path = dir.filePath(QStringLiteral("quillon.ini"));
    QFile::remove(path);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("[General]\n" + body);
    return path;
}

using test::ScopedPalette;
// At namespace scope, so the lambdas in the step tables can use them without a capture.
const QColor darkWindow = ScopedPalette::darkWindow;
const QColor lightWindow = ScopedPalette::lightWindow;

} // namespace

TEST(ThemeNotifier, StartsFromTheStoredOrLegacyOption)
{
    struct Case
    {
        QByteArray ini;
        AppThemeOption expected;
    };
    // A stored theme_option decides first: "dark" beats a theme_mode of light. Without one the old
    // keys count, and a mode with no family means the minimal pair, so theme_mode=dark gives
    // darkMinimal while adding theme_family=warm gives dark. "Light" with a capital is no valid id
    // and yields system.
    const Case cases[] = {
        {"", AppThemeOption::system},
        {"theme_option=light_minimal\n", AppThemeOption::lightMinimal},
        {"theme_option=Light\n", AppThemeOption::system},
        {"theme_option=dark\ntheme_mode=light\n", AppThemeOption::dark},
        {"theme_mode=dark\n", AppThemeOption::darkMinimal},
        {"theme_mode=dark\ntheme_family=warm\n", AppThemeOption::dark},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        PreferencesService prefs(iniWith(dir, c.ini));
        EXPECT_EQ(ThemeNotifier(&prefs).option(), c.expected);
    }
    // A notifier without a store is allowed and starts from system.
    EXPECT_EQ(ThemeNotifier(nullptr).option(), AppThemeOption::system);
}

TEST(ThemeNotifier, SetThemeStoresTheIdAndLeavesLegacyKeysAlone)
{
    QTemporaryDir dir;
    // Only the old keys are present, so the notifier starts at dark and the first setTheme below
    // is a real change.
    const QString path = iniWith(dir, "theme_mode=dark\ntheme_family=warm\n");
    PreferencesService prefs(path);
    ThemeNotifier notifier(&prefs);
    QSignalSpy changes(&notifier, &ThemeNotifier::optionChanged);

    notifier.setTheme(AppThemeOption::lightMinimal);
    // Choosing the current option again must stay silent; the count of 1 below covers both calls.
    notifier.setTheme(AppThemeOption::lightMinimal);

    EXPECT_EQ(notifier.option(), AppThemeOption::lightMinimal);
    EXPECT_EQ(changes.count(), 1);
    // Reads through a second service on the same path, so the values can't come from the first
    // object's own members.
    const PreferencesService reread(path);
    EXPECT_EQ(reread.readString(PreferenceKeys::themeOption), "light_minimal");
    EXPECT_EQ(reread.readString(PreferenceKeys::themeMode), "dark");
    EXPECT_EQ(reread.readString(PreferenceKeys::themeFamily), "warm");
    // The old keys still say dark and warm, so this also proves that the newly stored id takes
    // precedence over them.
    EXPECT_EQ(ThemeNotifier(&prefs).option(), AppThemeOption::lightMinimal);
}

TEST(SystemColorScheme, PortalPreferenceWinsAndPaletteDecidesWithoutOne)
{
    // Has to come before the scheme, which takes its first answer from this palette. On leaving
    // the test the previous palette is restored.
    ScopedPalette palette(lightWindow);
    SystemColorScheme scheme(SystemColorScheme::Source::paletteOnly);
    QSignalSpy changes(&scheme, &SystemColorScheme::prefersDarkChanged);
    ASSERT_FALSE(scheme.prefersDark());

    struct Step
    {
        const char *what;
        std::function<void()> act;
        bool dark;
        int emits;
    };
    // The signal follows the resulting answer, not its source: when the portal agrees with an
    // already dark palette, nothing is emitted. The two ignored palette steps end on dark, so when
    // the portal's preference goes away the answer switches from light to dark and emits once.
    const Step steps[] = {
        {"palette turns dark", [] { ScopedPalette::set(darkWindow); }, true, 1},
        {"portal says dark too", [&] { scheme.setPortalPreference(Preference::preferDark); }, true, 0},
        {"portal says light", [&] { scheme.setPortalPreference(Preference::preferLight); }, false, 1},
        {"palette ignored under a portal preference", [] { ScopedPalette::set(lightWindow); }, false, 0},
        {"palette dark again, still ignored", [] { ScopedPalette::set(darkWindow); }, false, 0},
        {"portal drops its preference", [&] { scheme.setPortalPreference(Preference::noPreference); }, true, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        changes.clear();
        // The counts are read right after this call, with no event loop in between, so the signal
        // must be emitted before act() returns.
        step.act();
        EXPECT_EQ(scheme.prefersDark(), step.dark);
        EXPECT_EQ(changes.count(), step.emits);
    }
}

TEST(Theme, ShowsTheOptionsSetForTheRenderingMode)
{
    struct Case
    {
        AppThemeOption option;
        bool systemDark;
        const ThemeColors *expected;
        bool dark;
    };
    // Only system follows the desktop. The four other options are paired with the opposite desktop
    // setting, so a theme that wrongly followed it would show the other set of the pair.
    const Case cases[] = {
        {AppThemeOption::system, false, &ThemeColors::warmLight(), false},
        {AppThemeOption::system, true, &ThemeColors::warmDark(), true},
        {AppThemeOption::light, true, &ThemeColors::warmLight(), false},
        {AppThemeOption::dark, false, &ThemeColors::warmDark(), true},
        {AppThemeOption::lightMinimal, true, &ThemeColors::minimalLight(), false},
        {AppThemeOption::darkMinimal, false, &ThemeColors::minimalDark(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option.id().toStdString() + (c.systemDark ? " / desktop dark" : " / desktop light"));
        SystemColorScheme scheme(SystemColorScheme::Source::paletteOnly);
        // An explicit preference overrides the application palette, which keeps the result
        // independent of the machine running the test.
        scheme.setPortalPreference(c.systemDark ? Preference::preferDark : Preference::preferLight);
        ThemeNotifier notifier;
        notifier.setTheme(c.option);
        const Theme theme(&notifier, &scheme);

        EXPECT_EQ(&theme.colors(), c.expected);
        // What QML reads goes through the meta-object, so check it there.
        EXPECT_EQ(theme.property("isDarkMode").toBool(), c.dark);
        EXPECT_EQ(theme.property("option").toString(), c.option.id());
        EXPECT_EQ(theme.property("background").value<QColor>(), c.expected->background);
        EXPECT_EQ(theme.property("accentSecondary").value<QColor>(), c.expected->accentSecondary);
        const QVariantList glow = theme.property("glowColors").toList();
        // Must be fatal, since at(3) below requires four elements.
        ASSERT_EQ(glow.size(), 4);
        EXPECT_EQ(glow.at(3).value<QColor>(), c.expected->glowColors[3]);
        EXPECT_DOUBLE_EQ(theme.property("glowOpacity").toDouble(), c.expected->glowOpacity);
    }
}

TEST(Theme, EmitsOnceForEachRealChangeOfTheColourSet)
{
    SystemColorScheme scheme(SystemColorScheme::Source::paletteOnly);
    // Fixes a light start before the Theme is built. The spies are attached after that, so nothing
    // emitted during construction is counted.
    scheme.setPortalPreference(Preference::preferLight);
    ThemeNotifier notifier;
    Theme theme(&notifier, &scheme);
    QSignalSpy colors(&theme, &Theme::colorsChanged);
    QSignalSpy option(&theme, &Theme::optionChanged);

    struct Step
    {
        const char *what;
        std::function<void()> act;
        const ThemeColors *expected;
        int colorEmits;
        int optionEmits;
    };
    // The two signals are independent. Going from system on a dark desktop to dark changes the
    // option but keeps warmDark, so only optionChanged fires; a desktop change under a fixed
    // option fires neither. The last step relies on the one before it having left the desktop
    // dark: "neon" becomes system, which then shows warmDark instead of minimalLight.
    const Step steps[] = {
        {"desktop goes dark", [&] { scheme.setPortalPreference(Preference::preferDark); }, &ThemeColors::warmDark(), 1, 0},
        {"dark chosen while the desktop is dark", [&] { theme.setOption(QStringLiteral("dark")); }, &ThemeColors::warmDark(), 0, 1},
        {"desktop goes light under dark", [&] { scheme.setPortalPreference(Preference::preferLight); }, &ThemeColors::warmDark(), 0, 0},
        {"dark minimal", [&] { theme.setOption(QStringLiteral("dark_minimal")); }, &ThemeColors::minimalDark(), 1, 1},
        {"same option again", [&] { theme.setOption(QStringLiteral("dark_minimal")); }, &ThemeColors::minimalDark(), 0, 0},
        {"light minimal", [&] { theme.setOption(QStringLiteral("light_minimal")); }, &ThemeColors::minimalLight(), 1, 1},
        {"desktop flips under light minimal", [&] { scheme.setPortalPreference(Preference::preferDark); }, &ThemeColors::minimalLight(), 0, 0},
        {"unknown id means system, desktop dark", [&] { theme.setOption(QStringLiteral("neon")); }, &ThemeColors::warmDark(), 1, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        colors.clear();
        option.clear();
        step.act();
        EXPECT_EQ(&theme.colors(), step.expected);
        EXPECT_EQ(colors.count(), step.colorEmits);
        EXPECT_EQ(option.count(), step.optionEmits);
    }
}

TEST(Theme, KeepsTheChoiceForThisRunWhenTheStoreRefusesIt)
{
    QTemporaryDir dir;
    // A plain file takes the name "config", so the directory needed for config/quillon.ini can't
    // be created and storing the preference fails.
    QFile blocker(dir.filePath(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    PreferencesService prefs(dir.filePath(QStringLiteral("config/quillon.ini")));
    SystemColorScheme scheme(SystemColorScheme::Source::paletteOnly);
    ThemeNotifier notifier(&prefs);
    Theme theme(&notifier, &scheme);

    // The same failed write surfaces differently by entry point: Theme::setOption must not throw,
    // while ThemeNotifier::setTheme reports it as an exception. In both cases the new option stays
    // in force.
    EXPECT_NO_THROW(theme.setOption(QStringLiteral("dark_minimal")));
    EXPECT_EQ(theme.option(), "dark_minimal");
    EXPECT_THROW(notifier.setTheme(AppThemeOption::light), PreferencesWriteException);
    // The option has changed although setTheme threw, so a caller must not take the exception to
    // mean that the old choice still applies.
    EXPECT_EQ(notifier.option(), AppThemeOption::light);
}
