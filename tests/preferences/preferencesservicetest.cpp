/*
 * Exercises PreferencesService against real INI files in a temporary folder. Some tests put raw
 * text on disk and check how it is read: defaults, older theme keys, empty values and JSON that
 * cannot be decoded. Others write through the service and read back through a second instance or a
 * copied file, so the result has to come from disk. The last one makes the folder impossible to
 * create and checks that writes throw, then that the same instance works again once the folder
 * exists.
 */
#include "core/preferences/preferencekeys.h"
#include "core/preferences/preferenceserrors.h"
#include "core/preferences/preferencesservice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace quillon;

namespace {

// Every test gets its own fixture object and so its own temporary folder, which is removed with
// it; nothing stored by one test reaches another.
class PreferencesTest : public ::testing::Test
{
protected:
    // A folder that does not exist yet, as on a first run.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("config/quillon.ini")); }

    /// Puts text on disk as an earlier version (or a hand edit) left it.
    void writeIni(const QByteArray &body) const
    {
        // QFile creates a file but not its folders, so the config folder has to exist before the
        // open.
        QDir().mkpath(QFileInfo(iniPath()).absolutePath());
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Opening with WriteOnly truncates, so the file holds just this section and the given
        // lines. General is the section where Qt's INI format keeps keys that have no group.
        file.write("[General]\n" + body);
    }

    QTemporaryDir m_dir;
};

InstalledModel sampleModel()
{
    return InstalledModel{
        .modelId = QStringLiteral("llama-3.2-1b-q4"),
        .installPath = QStringLiteral("/data/models/llama-3.2-1b-q4.gguf"),
        .installedAt = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC),
        .lastVerifiedAt = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC),
        .bytes = 807'694'464,
        .sha256 = QStringLiteral("6f85a640a97cf2bf5b8e764087b1e83da0fdb51d7c9fab7d0fece9385611df83"),
    };
}

} // namespace

TEST_F(PreferencesTest, FreshStoreReadsEveryDefault)
{
    // Neither the file nor its folder exists here, so constructing the service and reading from it
    // must both work without them.
    const PreferencesService prefs(iniPath());

    EXPECT_FALSE(prefs.hasCompletedOnboarding());
    EXPECT_EQ(prefs.getThemeOption(), std::nullopt);
    // Of the switches read here this one is on by default, so a missing key must not simply read
    // as false.
    EXPECT_TRUE(prefs.isContextOverlayEnabled());
    EXPECT_FALSE(prefs.isLaunchAtStartupEnabled());
    EXPECT_TRUE(prefs.getCustomShortcuts().isEmpty());
    EXPECT_EQ(prefs.getInstalledModel(), std::nullopt);
    EXPECT_FALSE(prefs.isTelemetryConsentGranted());
    // The queue is handed over as JSON text, so an empty one is an empty array and not an empty
    // string.
    EXPECT_EQ(prefs.getTelemetryQueue(), "[]");
    EXPECT_EQ(prefs.readString(PreferenceKeys::authDeviceId), std::nullopt);
}

TEST_F(PreferencesTest, ThemeOptionFallsBackToTheEarlierModeAndFamily)
{
    struct Case
    {
        QByteArray ini;
        std::optional<QString> expected;
    };
    // A family without a mode counts as nothing stored. With a mode of dark or light, a missing or
    // minimal family adds the _minimal suffix, and the other families used here leave the bare
    // mode: dark with warm gives "dark". Modes are matched by exact case, so "Dark" lands on
    // "system" just as "sepia" does.
    const Case cases[] = {
        {"", std::nullopt},
        {"theme_family=warm\n", std::nullopt},
        {"theme_mode=dark\n", "dark_minimal"},
        {"theme_mode=dark\ntheme_family=minimal\n", "dark_minimal"},
        {"theme_mode=dark\ntheme_family=warm\n", "dark"},
        {"theme_mode=light\n", "light_minimal"},
        {"theme_mode=light\ntheme_family=classic\n", "light"},
        {"theme_mode=Dark\n", "system"},
        {"theme_mode=sepia\ntheme_family=minimal\n", "system"},
        // Once written, theme_option wins, and is returned even when it names no option.
        {"theme_option=light\ntheme_mode=dark\n", "light"},
        {"theme_option=neon\ntheme_mode=dark\n", "neon"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        QFile::remove(iniPath());
        writeIni(c.ini);
        // A new service for each case, so it reads the file just written and holds nothing from
        // the one before.
        EXPECT_EQ(PreferencesService(iniPath()).getThemeOption(), c.expected);
    }
}

TEST_F(PreferencesTest, EmptyJsonTextsReadAsNothingStored)
{
    // Covers both ways an INI file can hold an empty value: nothing after the equals sign, and a
    // pair of quotes.
    writeIni("custom_shortcuts=\ninstalled_model=\"\"\n");
    const PreferencesService prefs(iniPath());

    EXPECT_TRUE(prefs.getCustomShortcuts().isEmpty());
    EXPECT_EQ(prefs.getInstalledModel(), std::nullopt);
}

TEST_F(PreferencesTest, UndecodableJsonFailsWithTheDecodersMessage)
{
    struct Case
    {
        QByteArray ini;
        QString key;
        QByteArray storedText;
        std::function<void(const PreferencesService &)> read;
    };
    // The results are dropped, because the exception has to come from the read itself.
    const auto readShortcuts = [](const PreferencesService &p) { (void)p.getCustomShortcuts(); };
    const auto readModel = [](const PreferencesService &p) { (void)p.getInstalledModel(); };
    // storedText is the value once INI quoting and escapes are undone, which is what the JSON
    // decoder sees. The shortcuts array is quoted in the file because Qt's INI format would split
    // a bare comma into a list.
    const Case cases[] = {
        {"custom_shortcuts={oops\n", "custom_shortcuts", "{oops", readShortcuts},
        {"custom_shortcuts=\"[1, 2]\"\n", "custom_shortcuts", "[1, 2]", readShortcuts},
        {"installed_model=\"{\\\"model_id\\\": \"\n", "installed_model", R"({"model_id": )", readModel},
        {"installed_model=42\n", "installed_model", "42", readModel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        QFile::remove(iniPath());
        writeIni(c.ini);
        const PreferencesService prefs(iniPath());
        // The same text is parsed here to learn Qt's own message, so the test does not depend on
        // its wording.
        QJsonParseError parse{};
        QJsonDocument::fromJson(c.storedText, &parse);
        try {
            c.read(prefs);
            ADD_FAILURE() << "no error";
        } catch (const PreferencesDecodeException &e) {
            EXPECT_EQ(e.key(), c.key);
            // "[1, 2]" is valid JSON but not an object, so Qt has no error to compare with; some
            // message must be given all the same.
            if (parse.error != QJsonParseError::NoError)
                EXPECT_EQ(e.decoderMessage(), parse.errorString());
            else
                EXPECT_FALSE(e.decoderMessage().isEmpty());
        }
    }
}

TEST_F(PreferencesTest, InstalledModelWithABadMemberFailsNamingIt)
{
    // This text is well-formed JSON and lacks one member, so the failure comes from InstalledModel
    // and reaches the caller as its own exception type, not as a PreferencesDecodeException.
    QJsonObject json = sampleModel().toJson();
    json.remove(QStringLiteral("sha256"));
    PreferencesService(iniPath()).writeString(PreferenceKeys::installedModel,
                                              QString::fromUtf8(QJsonDocument(json).toJson()));

    EXPECT_THROW((void)PreferencesService(iniPath()).getInstalledModel(), InstalledModelFormatException);
}

TEST_F(PreferencesTest, EveryWriteReachesTheFileAndReadsBack)
{
    // Quotes, comma, semicolon, equals sign and non-ASCII letters are the characters an INI file
    // is most likely to mangle, so they must survive being stored.
    const QJsonObject shortcuts{
        {QStringLiteral("openPalette"), QJsonObject{{"key", "Space"}, {"modifiers", QJsonArray{"ctrl", "shift"}}}},
        {QStringLiteral("enhance"), QStringLiteral("a \"quoted\", comma; ünïcode = text")},
    };
    const QString queue = QStringLiteral(R"([{"event":"app_opened","props":{"a":1,"b":"x, y"}}])");
    {
        // The inner scope destroys the writing instance before the file is copied.
        PreferencesService prefs(iniPath());
        prefs.setOnboardingCompleted();
        prefs.setModelPickerCompleted();
        prefs.setThemeOption(QStringLiteral("dark_minimal"));
        prefs.setContextOverlayEnabled(false);
        prefs.setLaunchAtStartupEnabled(true);
        prefs.setCustomShortcuts(shortcuts);
        prefs.setInstalledModel(sampleModel());
        prefs.setTelemetryConsentGranted(true);
        prefs.setTelemetryQueue(queue);
        prefs.writeString(PreferenceKeys::authDeviceId, QStringLiteral("0b6a3c1e-5d2f-4f7a-9e1b-2c3d4e5f6a7b"));
        prefs.writeBool(PreferenceKeys::authMigratedToSecure, true);
        // Visible through the same instance at once.
        EXPECT_FALSE(prefs.isContextOverlayEnabled());
    }
    // A copy of the file cannot be served from any in-memory cache: this is what is on disk.
    const QString copy = m_dir.filePath(QStringLiteral("copy.ini"));
    ASSERT_TRUE(QFile::copy(iniPath(), copy));
    PreferencesService prefs(copy);

    EXPECT_TRUE(prefs.hasCompletedOnboarding());
    // The fallback passed in is the opposite of the stored value, so true can only come from the
    // file.
    EXPECT_TRUE(prefs.readBool(PreferenceKeys::onboardingModelPickerCompleted, false));
    EXPECT_EQ(prefs.getThemeOption(), "dark_minimal");
    // False differs from the default here, which proves that a switched-off value is stored and
    // not just left out.
    EXPECT_FALSE(prefs.isContextOverlayEnabled());
    EXPECT_TRUE(prefs.isLaunchAtStartupEnabled());
    EXPECT_EQ(prefs.getCustomShortcuts(), shortcuts);
    EXPECT_EQ(prefs.getInstalledModel(), sampleModel());
    EXPECT_TRUE(prefs.isTelemetryConsentGranted());
    EXPECT_EQ(prefs.getTelemetryQueue(), queue);
    EXPECT_EQ(prefs.readString(PreferenceKeys::authDeviceId), "0b6a3c1e-5d2f-4f7a-9e1b-2c3d4e5f6a7b");
    EXPECT_TRUE(prefs.readBool(PreferenceKeys::authMigratedToSecure, false));

    prefs.clearCustomShortcuts();
    prefs.clearTelemetryQueue();
    prefs.removeKey(PreferenceKeys::authDeviceId);
    const PreferencesService reread(copy);
    // The key itself has to be gone; an empty object left in its place would read the same through
    // getCustomShortcuts.
    EXPECT_FALSE(reread.containsKey(PreferenceKeys::customShortcuts));
    EXPECT_TRUE(reread.getCustomShortcuts().isEmpty());
    EXPECT_EQ(reread.getTelemetryQueue(), "[]");
    EXPECT_FALSE(reread.containsKey(PreferenceKeys::authDeviceId));
}

TEST_F(PreferencesTest, RefusedWriteIsReportedAndLaterWritesStillSucceed)
{
    // A plain file where the folder should be: refused even for root.
    const QString blocker = m_dir.filePath(QStringLiteral("config"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Construction succeeds although the folder cannot be created; the problem shows up at the
    // first write.
    PreferencesService prefs(iniPath());

    // Covers a switch, a text, a JSON record and a clear, each paired with the key its error must
    // name. Clearing has to report a refusal too, even though nothing was ever stored.
    const std::pair<const char *, std::function<void()>> writes[] = {
        {"onboarding_completed", [&] { prefs.setOnboardingCompleted(); }},
        {"theme_option", [&] { prefs.setThemeOption(QStringLiteral("light")); }},
        {"installed_model", [&] { prefs.setInstalledModel(sampleModel()); }},
        {"telemetry_queue", [&] { prefs.clearTelemetryQueue(); }},
    };
    for (const auto &[key, write] : writes) {
        SCOPED_TRACE(key);
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const PreferencesWriteException &e) {
            EXPECT_EQ(e.key(), QLatin1String(key));
            EXPECT_TRUE(e.message().contains(iniPath())) << e.message().toStdString();
        }
    }

    // Swaps the blocking file for a real folder. The same instance, after four refused writes,
    // must now succeed without being rebuilt.
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    EXPECT_NO_THROW(prefs.setLaunchAtStartupEnabled(true));
    // A second instance confirms that the value reached the file and not just the memory of the
    // first.
    EXPECT_TRUE(PreferencesService(iniPath()).isLaunchAtStartupEnabled());
}
