// The settings and about screens through the real palette in the real window: the way in (the
// footer's gear, the tray), every control against the cells it shows, and the way out.

#include "settingsfixture.h"

#include "core/auth/authnotifier.h"
#include "core/auth/sessionkeys.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/contextoverlaynotifier.h"
#include "core/services/launchatstartupnotifier.h"
#include "core/telemetry/telemetryevents.h"
#include "core/telemetry/telemetryservice.h"
#include "core/theme/theme.h"
#include "memorysecurestore.h"
#include "presentation/toast/toast.h"
#include "standinaccountservice.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFont>
#include <QQuickItem>
#include <QUrl>

#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillon;

namespace {

/// The section headers on the screen, top to bottom, as the user reads them.
QStringList sectionHeaders(QQuickItem *screen, const QStringList &known)
{
    // Filled in the order of known, which says nothing about the order on the screen; the sort
    // below supplies that.
    QList<QQuickItem *> texts;
    for (const QString &header : known) {
        for (QQuickItem *item : screen->findChildren<QQuickItem *>()) {
            // Letter spacing tells a header from any other text with the same words, such as a
            // button's label. A header restyled without spacing would no longer be found.
            if (item->isVisible() && item->property("text").toString() == header
                && item->property("font").value<QFont>().letterSpacing() > 0)
                texts.append(item);
        }
    }
    // Positions are compared in scene coordinates, because each item's own y is relative to a
    // different parent.
    std::sort(texts.begin(), texts.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    QStringList headers;
    for (QQuickItem *text : texts)
        headers.append(text->property("text").toString());
    return headers;
}

// Listed in the order expected on the screen. The tests use it both as the words to look for and
// as the expected result, so a moved section has to be moved here as well.
const QStringList allHeaders{QStringLiteral("Account"), QStringLiteral("Appearance"), QStringLiteral("General"),
                             QStringLiteral("Features"), QStringLiteral("Shortcuts"), QStringLiteral("Model"),
                             QStringLiteral("Data"), QStringLiteral("Privacy"), QStringLiteral("About")};

/// Every address the desktop was asked to open in a browser.
class OpenedUrls final : public QObject
{
    Q_OBJECT
public:
    // Qt calls the slot by its name, which is why this class needs Q_OBJECT and the moc include at
    // the end. Only https is caught.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // Qt keeps a pointer to the handler, so it has to be withdrawn before this object is gone.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

struct SettingsUi : ::testing::Test
{
    test::ScreenUi s;
    // A fatal failure in SetUp keeps the test body from running on a palette that never loaded.
    void SetUp() override { ASSERT_TRUE(s.load()); }
};

// In a build without an account service the account section is left out; the rest keep
// their order.
TEST_F(SettingsUi, TheGearAndTheTrayOpenTheScreensAndEscapeReturnsToThePalette)
{
    // Goes through the footer's button as a user does; most other tests call showDialog() directly
    // to save that step.
    s.click(s.ui.find("settingsButton"));
    ASSERT_TRUE(s.waitForScreen("settings"));
    // Without an account service nothing is recorded: no account, no usage data switch.
    QStringList withoutAccountService = allHeaders.mid(1);
    withoutAccountService.removeOne(QStringLiteral("Privacy"));
    EXPECT_EQ(sectionHeaders(s.screen(), allHeaders), withoutAccountService);
    // The item exists even while the section is hidden, so its visibility is checked and not its
    // absence.
    EXPECT_FALSE(s.item("accountSection")->isVisible());
    EXPECT_FALSE(s.item("telemetrySwitch")->isVisible());
    EXPECT_FALSE(s.item("checkForUpdatesButton")->isVisible());
    s.ui.key(Qt::Key_Escape);
    // Closing is only half of it: the search field must have the keyboard again, or the user's
    // next keystroke would be lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.dialog().isEmpty() && s.ui.searchField()->hasActiveFocus(); }, 5000));

    // Enters where a click in the tray's menu would arrive; no real tray icon is involved.
    s.ui.palette().onTrayAction(TrayAction::showSettings);
    ASSERT_TRUE(s.waitForScreen("settings"));
    s.click("closeButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.dialog().isEmpty(); }, 5000));

    s.ui.palette().onTrayAction(TrayAction::showAbout);
    ASSERT_TRUE(s.waitForScreen("about"));
    s.ui.key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.dialog().isEmpty() && s.ui.searchField()->hasActiveFocus(); }, 5000));
}

// Each switch changes its cell and the stored preference, and shows a change made elsewhere
// at once; the overlay switch also reaches the host's button and the tray's entry.
TEST_F(SettingsUi, EverySwitchChangesItsCellAndFollowsChangesMadeElsewhere)
{
    AppContainer &container = *s.ui.app.container;
    PreferencesService &preferences = *container.preferences();
    s.ui.palette().showDialog(PaletteController::Dialog::settings);
    ASSERT_TRUE(s.waitForScreen("settings"));
    // Both are looked up once and used throughout, so the test watches the same switch while the
    // values behind it change.
    QQuickItem *launch = s.item("launchAtStartupSwitch");
    QQuickItem *overlay = s.item("contextOverlaySwitch");
    ASSERT_TRUE(launch && overlay);
    // The starting values differ: launching at start-up is off, the overlay is on. Each click
    // below therefore flips its switch the other way.
    EXPECT_FALSE(launch->property("on").toBool());
    EXPECT_TRUE(overlay->property("on").toBool());

    s.click(launch);
    // This switch is waited for, while the overlay's is expected to have changed by the time the
    // click returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launch->property("on").toBool(); }, 5000));
    EXPECT_TRUE(container.launchAtStartupNotifier().isEnabled());
    EXPECT_TRUE(preferences.isLaunchAtStartupEnabled());

    s.click(overlay);
    EXPECT_FALSE(overlay->property("on").toBool());
    EXPECT_FALSE(container.contextOverlayNotifier().isEnabled());
    EXPECT_FALSE(preferences.isContextOverlayEnabled());
    // Exactly one call: load() emptied the list after start-up, so nothing but this click can have
    // added to it. The host is told asynchronously, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.overlay->calls == QStringList{QStringLiteral("toggle")}; }, 5000))
        << s.overlay->calls.join(u',').toStdString();
    // One entry, false: the tray heard of the change once, with the new state.
    EXPECT_EQ(s.tray->overlayEntries, QList<bool>{false});
    // The tray's own entry, while the screen is open.
    s.ui.palette().onTrayAction(TrayAction::toggleContextOverlay);
    // The switch was off after the click above, so the tray's toggle must turn it on again without
    // the screen being reopened.
    EXPECT_TRUE(overlay->property("on").toBool());
    EXPECT_TRUE(preferences.isContextOverlayEnabled());
}

// Every control of the page is reached with Tab, shows where the keyboard is, is scrolled into
// view and works with the keys a user presses on it.
TEST_F(SettingsUi, EveryControlIsReachedAndUsedByKeyboard)
{
    AppContainer &container = *s.ui.app.container;
    s.ui.palette().showDialog(PaletteController::Dialog::settings);
    ASSERT_TRUE(s.waitForScreen("settings"));
    QQuickItem *body = s.item("settingsBody");
    ASSERT_TRUE(body);

    QStringList reached;
    QQuickItem *launch = nullptr;
    QQuickItem *chip = nullptr;
    // The limit only ends the loop when the focus never returns to its first control. A page with
    // more stops than this needs a higher one.
    for (int i = 0; i < 40; ++i) {
        s.ui.key(Qt::Key_Tab);
        QQuickItem *focused = s.ui.window.activeFocusItem();
        ASSERT_TRUE(focused);
        // Only the first name ends the round. Other names may repeat, as several shortcut chips
        // share one, and the loop must not stop at those.
        if (reached.contains(focused->objectName()) && focused->objectName() == reached.first())
            break; // round the page once
        reached.append(focused->objectName());
        SCOPED_TRACE(focused->objectName().toStdString());
        const QList<QQuickItem *> rings = test::itemsNamed(focused, QStringLiteral("focusRing"));
        EXPECT_TRUE(!rings.isEmpty() && rings.first()->isVisible()) << "no visible focus";
        // Measured from the top of the visible area. In a body 400 high, an item 30 high at 380
        // would end at 410 and fail, even though part of it shows.
        const qreal top = focused->mapToItem(body, QPointF()).y();
        EXPECT_TRUE(top >= 0 && top + focused->height() <= body->height()) << "out of view at " << top;
        if (focused->objectName() == QLatin1String("launchAtStartupSwitch"))
            launch = focused;
        // Keeps the first chip; later ones have the same name and would overwrite it.
        if (focused->objectName() == QLatin1String("shortcutChip") && !chip)
            chip = focused;
    }
    for (const char *control : {"themeDropdown", "shortcutChip", "restoreDefaultsButton", "launchAtStartupSwitch",
                                "contextOverlaySwitch", "settingsImportButton", "settingsExportButton"})
        EXPECT_TRUE(reached.contains(QLatin1String(control))) << control << " not reached: " << reached.join(u',').toStdString();

    // The loop sets these only when it meets the controls, so both are null if Tab never got
    // there.
    ASSERT_TRUE(launch && chip);
    // Puts the focus back as Tab would, since the round above ended on another control.
    launch->forceActiveFocus(Qt::TabFocusReason);
    s.ui.key(Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return container.launchAtStartupNotifier().isEnabled(); }, 5000));
    chip->forceActiveFocus(Qt::TabFocusReason);
    s.ui.key(Qt::Key_Space);
    // Searched inside the chip that was pressed, so the text of another chip cannot satisfy the
    // check.
    QQuickItem *chipText = test::itemsNamed(chip, QStringLiteral("shortcutChipText")).value(0);
    ASSERT_TRUE(chipText);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chipText->property("text").toString() == QStringLiteral("Press keys…"); }, 5000))
        << chipText->property("text").toString().toStdString();
}

// One notch of the mouse wheel moves the page by a few lines.
TEST_F(SettingsUi, OneWheelNotchScrollsAFewLines)
{
    s.ui.palette().showDialog(PaletteController::Dialog::settings);
    ASSERT_TRUE(s.waitForScreen("settings"));
    QQuickItem *body = s.item("settingsBody");
    ASSERT_TRUE(body);
    // The middle of the page in window coordinates, so that the wheel event lands on the page and
    // not beside it.
    const QPointF at = body->mapToScene(QPointF(body->width() / 2, body->height() / 2));
    // Angles count in eighths of a degree: 120 is 15 degrees, one notch, and the minus sign
    // scrolls down. The pixel delta is empty, as with an ordinary mouse, so the page has to work
    // from the angle.
    QWheelEvent notch(at, s.ui.window.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Delivered before the call returns, so the position can be read straight away.
    QCoreApplication::sendEvent(&s.ui.window, &notch);
    // At once and by a fixed step: no flick that goes on moving the page by its momentum.
    EXPECT_FALSE(body->property("moving").toBool());
    // The page starts at the top, so its position is also the distance it moved.
    const qreal moved = body->property("contentY").toReal();
    EXPECT_GT(moved, 0);
    EXPECT_LE(moved, 80);
}

// "Dark Minimal" from the dropdown repaints at once, is stored, and the overlay hears "dark".
TEST_F(SettingsUi, TheThemeDropdownChangesTheThemeAndTellsTheOverlay)
{
    s.ui.palette().showDialog(PaletteController::Dialog::settings);
    ASSERT_TRUE(s.waitForScreen("settings"));
    QQuickItem *dropdown = s.item("themeDropdown");
    ASSERT_TRUE(dropdown);
    // The starting choice has to differ from the one picked below, or the change could not be
    // seen.
    EXPECT_EQ(dropdown->property("displayText").toString(), QStringLiteral("Use System"));

    s.click(dropdown);
    QQuickItem *choice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Searched from the window's content item and not from the screen, since the open list
        // need not be a child of the dropdown.
        choice = test::itemsNamed(s.ui.window.contentItem(), QStringLiteral("themeOption_dark_minimal")).value(0);
        // A visible option may still have no height while the list is being laid out, and clicking
        // its centre would then miss it.
        return choice && choice->isVisible() && choice->height() > 0;
    }, 5000));
    s.click(choice);

    Theme &theme = s.ui.app.container->theme();
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme.option() == QLatin1String("dark_minimal"); }, 5000));
    EXPECT_TRUE(theme.isDarkMode());
    EXPECT_EQ(dropdown->property("displayText").toString(), QStringLiteral("Dark Minimal"));
    EXPECT_EQ(s.ui.app.container->preferences()->getThemeOption(), QStringLiteral("dark_minimal"));
    // The option is called dark_minimal, but the overlay is told only whether to look dark or
    // light. Other calls may stand beside this one, so the list is searched and not compared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.overlay->calls.contains(QStringLiteral("theme dark")); }, 5000))
        << s.overlay->calls.join(u',').toStdString();

    // Chosen elsewhere: the dropdown shows it.
    theme.setOption(QStringLiteral("light"));
    // No wait: the text has to follow the theme as soon as it is set.
    EXPECT_EQ(dropdown->property("displayText").toString(), QStringLiteral("Light"));
}

// Both open their dialogs in the settings' place; Escape there goes back to the palette.
TEST_F(SettingsUi, ImportAndExportOpenTheirDialogsInsteadOfTheSettings)
{
    // Pairs each button with the dialog name as the palette reports it, including the underscore
    // at the end of "export_".
    for (const auto &[button, dialog] : {std::pair{"settingsImportButton", "import"}, std::pair{"settingsExportButton", "export_"}}) {
        SCOPED_TRACE(button);
        // Opened anew in each round, because Escape in the second dialog leads to the palette and
        // not back here.
        s.ui.palette().showDialog(PaletteController::Dialog::settings);
        ASSERT_TRUE(s.waitForScreen("settings"));
        s.click(button);
        ASSERT_TRUE(s.waitForScreen(dialog));
        // The dialog takes the settings' place and is not stacked on top, so nothing is left to
        // return to.
        EXPECT_FALSE(s.ui.palette().isOpen(PaletteController::Dialog::settings));
        s.ui.key(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.dialog().isEmpty(); }, 5000));
    }
}

// A build without the maker's services offers no link that could lead nowhere.
TEST_F(SettingsUi, AboutNamesThePlatformAndOffersNoLinksWithoutAddresses)
{
    s.ui.palette().onTrayAction(TrayAction::showAbout);
    ASSERT_TRUE(s.waitForScreen("about"));
    // Ties this test to a run on Linux under X11; on another platform the expected text differs.
    EXPECT_EQ(s.item("aboutValue_Platform")->property("text").toString(), QStringLiteral("Linux (X11)"));
    // Written out in full, so it has to be changed together with the version of the build.
    EXPECT_EQ(s.item("aboutValue_Version")->property("text").toString(), QStringLiteral("v0.1.0-preview.31"));
    EXPECT_EQ(s.item("appImage")->property("status").toInt(), 1); // Image.Ready
    for (const char *link : {"sendFeedbackButton", "websiteButton", "checkForUpdatesButton"})
        EXPECT_FALSE(s.item(link)->isVisible()) << link;
    // Both headers are looked for and only "Build" may turn up: with every link hidden, the
    // heading above them has to go too.
    EXPECT_EQ(sectionHeaders(s.screen(), {QStringLiteral("Build"), QStringLiteral("Links")}), QStringList{QStringLiteral("Build")});
}

// Does without the fixture, because the addresses must be in the environment before the palette is
// built.
TEST(AboutUi, TheWebsiteOpensTheBuildsAddressAndAReleaseFeedCanBeAsked)
{
    // Installed before anything can be clicked, so that no real browser is opened.
    OpenedUrls opened;
    const QUrl website(QStringLiteral("https://127.0.0.1:9/quillon"));
    test::ScreenUi s([&](AppEnvironment &environment) {
        environment.endpoints.website = website;
        environment.endpoints.downloadStore = QUrl(QStringLiteral("https://127.0.0.1:9/store"));
    });
    ASSERT_TRUE(s.load());
    s.ui.palette().onTrayAction(TrayAction::showAbout);
    ASSERT_TRUE(s.waitForScreen("about"));
    s.click("websiteButton");
    // Also shows that one click opens one page, and exactly the address that was configured.
    EXPECT_EQ(opened.urls, QList<QUrl>{website});

    // Nothing answers at that address.
    s.click("checkForUpdatesButton");
    // The request has to fail first, which can take a while, so this waits longer than the checks
    // of the screen do.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return s.ui.app.container->toast().message() == QLatin1String("Unable to check for updates right now");
    }, 10000));
}

/// A build with the account service, at the stand-in on 127.0.0.1, with the real telemetry.
struct AccountSettingsUi : ::testing::Test
{
    // Members are destroyed from the last to the first, so the palette goes before the store and
    // the service it talks to.
    test::StandInAccountService standIn;
    std::shared_ptr<test::MemorySecureStore> store = std::make_shared<test::MemorySecureStore>();
    // Empty until start() runs, which lets a test fill the store first.
    std::unique_ptr<test::ScreenUi> s;

    // Assertions in here only leave this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void start()
    {
        ASSERT_TRUE(standIn.isRunning());
        s = std::make_unique<test::ScreenUi>([this](AppEnvironment &environment) {
            environment.endpoints = standIn.endpoints();
            environment.secureStore = store;
            // Clears what the harness may have set, so the container provides the telemetry that
            // the privacy test examines.
            environment.telemetry = nullptr;
        });
        AuthNotifier &auth = s->ui.app.container->authNotifier();
        // The stored session is checked in the background. Loading only after that keeps the
        // screens from being tested while the account is still undecided.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !auth.isCheckingStoredSession(); }, 10000));
        ASSERT_TRUE(s->load());
    }
    // Has to be called before start(), which is when the stored session is read.
    void storeSession()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Describes a session issued a minute ago and good for another hour, so it counts as
        // current. Assigning the whole map also drops whatever was stored before.
        store->entries = {
            {SessionKeys::accessToken, QStringLiteral("stored-access")},
            {SessionKeys::refreshToken, QStringLiteral("stored-refresh")},
            {SessionKeys::tokenExpiresAt, now.addSecs(3600).toString(Qt::ISODateWithMs)},
            {SessionKeys::tokenIssuedAt, now.addSecs(-60).toString(Qt::ISODateWithMs)},
            {SessionKeys::userProfile, QStringLiteral(R"({"email":"cached@example.test"})")},
        };
    }
};

// Turning sharing off forgets what waits to be sent, stored copies included; turning it on
// sends nothing by itself.
TEST_F(AccountSettingsUi, PrivacyOffClearsTheQueueAndOnSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    PreferencesService &preferences = *s->ui.app.container->preferences();
    TelemetryService *telemetry = s->ui.app.container->telemetryService();
    ASSERT_NE(telemetry, nullptr);
    // Granted before the first event is tracked; the two assertions further down make sure there
    // really is something to clear.
    preferences.setTelemetryConsentGranted(true);
    telemetry->track(PromptCopied());
    telemetry->track(PromptCopied());
    // Writes the queue to the preferences, so that both the copy in memory and the stored one
    // exist before sharing is turned off.
    telemetry->persistPending();
    // At least two and not exactly two, as starting up may have recorded events of its own.
    ASSERT_GE(telemetry->queuedEvents().size(), 2);
    ASSERT_FALSE(preferences.getTelemetryQueue().isEmpty());

    s->ui.palette().showDialog(PaletteController::Dialog::settings);
    ASSERT_TRUE(s->waitForScreen("settings"));
    // With an account service all nine sections are there, the counterpart to the shorter list in
    // the first test.
    EXPECT_EQ(sectionHeaders(s->screen(), allHeaders), allHeaders);
    QQuickItem *privacy = s->item("telemetrySwitch");
    ASSERT_TRUE(privacy->property("on").toBool());
    s->click(privacy);
    EXPECT_FALSE(preferences.isTelemetryConsentGranted());
    EXPECT_TRUE(telemetry->queuedEvents().isEmpty());
    // An empty string and an empty JSON list both mean that nothing is stored.
    EXPECT_TRUE(preferences.getTelemetryQueue().isEmpty() || preferences.getTelemetryQueue() == QLatin1String("[]"));

    s->click(privacy);
    EXPECT_TRUE(preferences.isTelemetryConsentGranted());
    // Time for a request to go out if turning the switch on caused one. The count covers the whole
    // test, so it also shows that nothing was sent earlier.
    QTest::qWait(200);
    EXPECT_EQ(standIn.count(QStringLiteral("/api/telemetry")), 0);
}

TEST_F(AccountSettingsUi, SignedOutOffersSignInAndSigningOutClosesTheScreen)
{
    storeSession();
    ASSERT_NO_FATAL_FAILURE(start());
    AuthNotifier &auth = s->ui.app.container->authNotifier();
    // Comes from the stored profile, and the test cannot sign anyone out unless it is there.
    ASSERT_EQ(auth.email(), QStringLiteral("cached@example.test"));

    s->ui.palette().showDialog(PaletteController::Dialog::settings);
    ASSERT_TRUE(s->waitForScreen("settings"));
    EXPECT_EQ(s->item("accountEmail")->property("text").toString(), QStringLiteral("cached@example.test"));
    s->click("signOutButton");
    // Signing out ends by closing the screen, so the closed dialog marks the moment when the
    // results can be checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->dialog().isEmpty(); }, 10000));
    EXPECT_EQ(auth.email(), QString());
    // Every stored entry must be gone, the cached profile included, or the next start could show
    // the old account again.
    EXPECT_TRUE(store->entries.isEmpty());

    // Opened a second time, because the screen that closed was drawn for a signed-in user.
    s->ui.palette().showDialog(PaletteController::Dialog::settings);
    ASSERT_TRUE(s->waitForScreen("settings"));
    QQuickItem *signIn = s->item("signInButton");
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->property("text").toString(), QStringLiteral("Sign in"));
}

} // namespace

#include "settingsuitest.moc"
