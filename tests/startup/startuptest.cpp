/*
 * Covers start-up and the window around it: WindowService showing, hiding and reading the
 * selection, AppRootState choosing a screen, and AppShell running prepare and afterFirstFrame. The
 * fakes record host calls and registrations, and log lines are collected, so tests compare what
 * was done as well as the end state. Scripted answers that start-up consults must be set before
 * StartupTest::start, while selections for a later show are set after it.
 */
#include "fakeservices.h"
#include "palettefixture.h"

#include "presentation/root/approotstate.h"
#include "presentation/startup/appshell.h"
#include "presentation/window/windowservice.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillon;
using test::AppFixture;

namespace {

/// Collects the plain log lines start-up writes.
class LogCapture
{
public:
    // The handler is a plain function pointer without user data, so the lines live in a static
    // list; clearing it here keeps the previous test's lines out. Two captures at once would share
    // the list.
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::record); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    [[nodiscard]] const QStringList &lines() const { return s_lines; }

private:
    // Drops severity and context, and does not forward to the previous handler, so messages are
    // kept here and not printed while a capture is installed.
    static void record(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// The outer optional says whether shown was emitted, the inner one whether it carried a selection.
// in_place fills the outer with an empty inner, which differs from an outer that is empty because
// no signal came.
const std::optional<std::optional<QString>> shownWithoutSelection{std::in_place};

struct WindowServiceTest : ::testing::Test
{
    // app and window come first because the service is built from them and must be destroyed
    // before them.
    AppFixture app;
    QQuickWindow window;
    WindowService service{window, app.container->textInsertion(), app.container->clipboard(),
                          app.container->appRootState(), app.container->hotKeys()};

    std::optional<std::optional<QString>> showAndCapture()
    {
        std::optional<std::optional<QString>> captured;
        QObject::connect(&service, &WindowService::shown, &service,
                         [&](const std::optional<QString> &selection) { captured = selection; });
        test::await(service.show());
        return captured;
    }
};

TEST_F(WindowServiceTest, ShowingTakesTheSelectionWithoutKeysAndCentresTheWindow)
{
    // Read from the application's accessible text or its PRIMARY: no key, and the user's
    // clipboard stays as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));
    app.host.terminalSelection = QStringLiteral("(defun greet () ...)");
    // A decoy: were a copy key sent, this text could turn up instead. The exact call list below
    // confirms that neither an activation nor a copy took place.
    app.host.copiedSelection = QStringLiteral("never copied");

    EXPECT_EQ(showAndCapture(), std::optional<std::optional<QString>>(QStringLiteral("(defun greet () ...)")));
    EXPECT_EQ(app.host.calls, (QStringList{"savePreviousApp", "getSelectedTextFromTerminal"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
    EXPECT_FALSE(service.isHidden());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(service.isOnScreen());
    EXPECT_EQ(window.size(), QSize(680, 420));
    EXPECT_EQ(window.position(), WindowService::centredPosition(WindowService::availableAreaUnderPointer(), {680, 420}));
}

TEST_F(WindowServiceTest, ShowingSendsNoCopyKeyWhenNothingIsReadWithoutKeys)
{
    // A copy key would need the application in front, which the window has just left.
    app.host.terminalSelection = QStringLiteral("  \n ");
    app.host.copiedSelection = QStringLiteral("never copied");
    EXPECT_EQ(showAndCapture(), shownWithoutSelection);
    EXPECT_EQ(app.host.count(QStringLiteral("simulateCopy")), 0);
}

TEST_F(WindowServiceTest, TheCaptureCopiesWhatNoReadWithoutKeysFinds)
{
    // Differs from the copied text, since a clipboard that reads the same after the copy key is
    // taken as no selection.
    QGuiApplication::clipboard()->setText(QStringLiteral("older clipboard"));
    app.host.terminalSelection = QStringLiteral("  \n ");
    app.host.copiedSelection = QStringLiteral("words the user selected");

    EXPECT_EQ(test::await(service.captureSelection(WindowService::enhanceCopyWaits)),
              std::optional<QString>(QStringLiteral("words the user selected")));
    // The order matters: the read without keys is tried first, and the previous application has to
    // be in front again before the copy key is sent to it.
    EXPECT_EQ(app.host.calls,
              (QStringList{"savePreviousApp", "getSelectedTextFromTerminal", "activatePreviousApp", "simulateCopy"}));
}

TEST_F(WindowServiceTest, NothingNewOnTheClipboardMeansNoSelection)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("same as before"));
    app.host.copiedSelection = QStringLiteral("same as before");
    EXPECT_EQ(test::await(service.captureSelection(WindowService::enhanceCopyWaits)), std::nullopt);
}

TEST_F(WindowServiceTest, AnApplicationThatWillNotComeBackIsNotCopiedFrom)
{
    // With the application not in front, a copy key would go to whatever window is, so the capture
    // must end before sending it.
    app.host.activates = false;
    app.host.copiedSelection = QStringLiteral("never read");
    EXPECT_EQ(test::await(service.captureSelection(WindowService::enhanceCopyWaits)), std::nullopt);
    EXPECT_EQ(app.host.count(QStringLiteral("simulateCopy")), 0);
}

TEST_F(WindowServiceTest, HidingUnmapsTheWindow)
{
    test::await(service.show());
    test::await(service.hide());

    EXPECT_TRUE(service.isHidden());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(service.isOnScreen());
}

TEST_F(WindowServiceTest, AWindowShownByAnEnhancementFlowStillTogglesOpen)
{
    // isHidden and isOnScreen part ways here: showWithoutCapture maps the window but leaves
    // isHidden true. toggle goes by isHidden, so its first call does a full show with one
    // selection read and its second hides.
    test::await(service.hide());
    test::await(service.showWithoutCapture());
    EXPECT_TRUE(service.isHidden());
    EXPECT_TRUE(service.isOnScreen());
    EXPECT_EQ(app.host.calls, QStringList());

    test::await(service.toggle());
    EXPECT_FALSE(service.isHidden());
    EXPECT_EQ(app.host.count(QStringLiteral("getSelectedTextFromTerminal")), 1);
    test::await(service.toggle());
    EXPECT_TRUE(service.isHidden());
}

TEST_F(WindowServiceTest, OnboardingGetsTheTallerWindow)
{
    EXPECT_EQ(service.activeWindowSize(), QSize(680, 420));
    // Starting onboarding changes the size the service asks for, from 420 to 600 high; the window
    // itself is checked for it after the show below.
    app.container->onboardingNotifier().startOnboarding();
    EXPECT_EQ(service.activeWindowSize(), QSize(680, 600));
    test::await(service.showWithoutCapture());
    EXPECT_EQ(window.size(), QSize(680, 600));
}

TEST(WindowCentring, CentresInTheUsableArea)
{
    // Half the spare space goes on each side: (1920 - 680) / 2 = 620 and (1080 - 420) / 2 = 330.
    EXPECT_EQ(WindowService::centredPosition({0, 0, 1920, 1080}, {680, 420}), QPoint(620, 330));
    // A panel on top and a second screen to the right.
    EXPECT_EQ(WindowService::centredPosition({1920, 32, 1280, 992}, {680, 420}), QPoint(2220, 318));
}

// The conditions are stacked from weakest to strongest: onboarding beats the palette, recovery
// beats onboarding, and a required update beats them all. Clearing the upper two brings onboarding
// back, since it was not ended in between.
TEST(AppRoot, ChoosesTheFirstScreenThatApplies)
{
    OnboardingNotifier onboarding(nullptr);
    AppRootState state(onboarding);
    EXPECT_EQ(state.screenName(), QStringLiteral("palette"));
    onboarding.startOnboarding();
    EXPECT_EQ(state.screenName(), QStringLiteral("onboarding"));
    state.setRecoveryState(RecoveryState{InstalledModel{}, RecoveryCause::missing});
    EXPECT_EQ(state.screenName(), QStringLiteral("recovery"));
    state.setUpdateRequired(AppRootState::UpdateRequired{"0.1.0", "0.2.0", "https://example.invalid"});
    EXPECT_EQ(state.screenName(), QStringLiteral("updateRequired"));
    state.setUpdateRequired(std::nullopt);
    state.setRecoveryState(std::nullopt);
    EXPECT_EQ(state.screenName(), QStringLiteral("onboarding"));
}

// shell comes after the container, window and services it uses, so it is destroyed before them.
// log is built before start creates the shell, so it catches the start-up lines.
struct StartupTest : ::testing::Test
{
    AppFixture app;
    QQuickWindow window;
    std::shared_ptr<test::RecordingHotkeys> hotkeys = std::make_shared<test::RecordingHotkeys>();
    std::shared_ptr<test::ScriptedUpdateChecker> updates = std::make_shared<test::ScriptedUpdateChecker>();
    std::shared_ptr<test::ScriptedModelResolution> model = std::make_shared<test::ScriptedModelResolution>();
    // Stays null until the shell calls makeContextOverlay, so a null here is the tests' proof that
    // no overlay was created.
    std::shared_ptr<test::RecordingOverlay> overlay;
    std::unique_ptr<AppShell> shell;
    LogCapture log;

    // Runs the whole start-up to its end. The preference has to be written before the shell
    // exists, and prepare must finish before afterFirstFrame; with false the preference is left
    // alone and onboarding comes up.
    void start(bool returningUser)
    {
        if (returningUser)
            app.container->preferences()->setOnboardingCompleted();
        StartupServices services;
        services.hotkeys = hotkeys;
        services.updateChecker = updates;
        services.modelResolution = model;
        services.makeContextOverlay = [this](std::function<void(QString)>) {
            overlay = std::make_shared<test::RecordingOverlay>();
            return overlay;
        };
        window.resize(680, 420);
        window.show();
        shell = std::make_unique<AppShell>(*app.container, window, std::move(services));
        test::await(shell->prepare());
        test::await(shell->afterFirstFrame());
    }
};

// Compared as a list, so the order of the registrations counts as well as their content.
const QList<ShortcutAction> allHotkeys{ShortcutAction::openPalette, ShortcutAction::saveNewPrompt, ShortcutAction::enhanceText};

TEST_F(StartupTest, AReturningUserEndsUpInTheTray)
{
    start(true);

    EXPECT_EQ(hotkeys->loads, 1);
    EXPECT_EQ(hotkeys->lastActions(), allHotkeys);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->initialisedWith, std::optional(true));
    EXPECT_EQ(overlay->theme, QStringLiteral("system"));
    EXPECT_TRUE(shell->windowService().isHidden());
    EXPECT_TRUE(shell->isVersionPolling());
    for (const char *line : {"Context overlay initialized (enabled: true)", "Hotkeys registered",
                             "Window hidden, app running in tray"})
        EXPECT_TRUE(log.lines().contains(QLatin1String(line))) << line;
}

TEST_F(StartupTest, AMissingModelKeepsTheRecoveryScreenUp)
{
    model->recovery = RecoveryState{InstalledModel{}, RecoveryCause::missing};
    start(true);

    EXPECT_FALSE(shell->windowService().isHidden());
    EXPECT_EQ(app.container->appRootState().screenName(), QStringLiteral("recovery"));
    EXPECT_EQ(shell->mountedPalette(), nullptr);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Recovery surface active: keeping window visible")));
}

TEST_F(StartupTest, ARequiredUpdateStopsStartUp)
{
    updates->answer = {UpdateCheck::Outcome::updateRequired, QStringLiteral("0.3.0"),
                       {QStringLiteral("0.1.0"), QStringLiteral("0.2.0"), QStringLiteral("https://example.invalid")}};
    start(true);

    EXPECT_EQ(app.container->appRootState().screenName(), QStringLiteral("updateRequired"));
    // Start-up stops before the hot-keys, the overlay and the version polling, so none of them may
    // have left a trace.
    EXPECT_TRUE(hotkeys->registrations.isEmpty());
    EXPECT_FALSE(overlay);
    EXPECT_FALSE(shell->isVersionPolling());
    EXPECT_FALSE(shell->windowService().isHidden());
}

TEST_F(StartupTest, AFirstRunGetsOnlyTheEnhanceHotkeyUntilOnboardingEnds)
{
    start(false);

    EXPECT_EQ(app.container->appRootState().screenName(), QStringLiteral("onboarding"));
    EXPECT_EQ(hotkeys->lastActions(), QList<ShortcutAction>{ShortcutAction::enhanceText});
    EXPECT_FALSE(overlay);
    EXPECT_FALSE(shell->windowService().isHidden());
    EXPECT_EQ(shell->windowService().activeWindowSize(), QSize(680, 600));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Onboarding enhance hotkey registered")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("First run detected, showing onboarding")));

    // Ending onboarding replaces the single registration with the full set and creates the overlay
    // that start-up held back.
    test::await(shell->finishOnboarding());
    EXPECT_EQ(hotkeys->lastActions(), allHotkeys);
    EXPECT_TRUE(overlay);
    // No model is installed yet: the guide stays unfinished and comes back at the next show.
    EXPECT_TRUE(app.container->onboardingNotifier().isInProgress());
    EXPECT_TRUE(shell->windowService().isHidden());
}

TEST_F(StartupTest, RefusedHotkeysAreLoggedAndStartUpCarriesOn)
{
    hotkeys->refuse = true;
    start(true);

    EXPECT_TRUE(log.lines().contains(QStringLiteral("Failed to register hotkeys: the desktop refused the binding")));
    EXPECT_TRUE(shell->windowService().isHidden());
}

TEST_F(StartupTest, ShowingAgainWithinFiveMinutesChecksForUpdatesOnce)
{
    start(true);
    // Start-up's own check counts as the recent one, so neither call below adds to this baseline.
    const int afterStartUp = updates->checks;
    shell->maybeCheckForUpdatesOnShow();
    shell->maybeCheckForUpdatesOnShow();
    EXPECT_EQ(updates->checks, afterStartUp);
}

TEST_F(StartupTest, TheSaveHotkeyShowsTheWindowWithTheSaveDialog)
{
    start(true);
    // The show ends after the window is up (it asks for the focus again); the test waits for
    // the end so that no show is left half done behind it.
    QSignalSpy shown(&shell->windowService(), &WindowService::shown);
    hotkeys->press(ShortcutAction::saveNewPrompt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 5000));
    EXPECT_FALSE(shell->windowService().isHidden());
    EXPECT_EQ(shell->palette().visibleDialogName(), QStringLiteral("save"));
}

TEST_F(StartupTest, TheCapturedSelectionReachesThePalette)
{
    start(true);
    app.host.terminalSelection = QStringLiteral("captured on show");
    hotkeys->press(ShortcutAction::openPalette);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->palette().selectedText().has_value(); }, 5000));
    EXPECT_EQ(*shell->palette().selectedText(), QStringLiteral("captured on show"));
    EXPECT_EQ(shell->palette().selectedIndex(), 0);
}

TEST_F(StartupTest, TheEnhanceHotkeyOpensTheDialogOnTextSelectedElsewhere)
{
    start(true);
    // Start-up may already have saved an application, so the count is taken relative to this.
    // Exactly one more save is expected: a second one, made once the window is up, could record
    // the wrong application.
    const qsizetype saves = app.host.count(QStringLiteral("savePreviousApp"));
    app.host.copiedSelection = QStringLiteral("selected in the editor");
    hotkeys->press(ShortcutAction::enhanceText);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->palette().isOpen(PaletteController::Dialog::enhancement); }, 5000));
    EXPECT_EQ(shell->palette().enhancementText(), QStringLiteral("selected in the editor"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(app.host.count(QStringLiteral("savePreviousApp")), saves + 1);
}

TEST_F(StartupTest, TheEnhanceHotkeyGivesASlowApplicationTimeToCopy)
{
    // 100 ms from coming back to the copy key, 150 ms from the key to reading the clipboard;
    // this application needs 120 ms to answer the copy.
    start(true);
    app.host.copiedSelection = QStringLiteral("selected in a slow application");
    // 120 lies within the 150 ms wait, with 30 to spare; a wait shorter than 120 would read the
    // clipboard before the copy landed.
    app.host.copyLandsAfter = std::chrono::milliseconds(120);
    test::await(shell->triggerEnhancement());
    EXPECT_EQ(shell->palette().enhancementText(), QStringLiteral("selected in a slow application"));
    // The bound is 95, not 100, which leaves room for a timer that fires a little early.
    EXPECT_GE(app.host.timeBetween(QStringLiteral("activatePreviousApp"), QStringLiteral("simulateCopy")), 95);
}

TEST_F(StartupTest, ATerminalSelectionIsTakenWithoutCopying)
{
    start(true);
    app.host.terminalSelection = QStringLiteral("ls -la | grep foo");
    test::await(shell->triggerEnhancement());
    EXPECT_EQ(shell->palette().enhancementText(), QStringLiteral("ls -la | grep foo"));
    EXPECT_EQ(app.host.count(QStringLiteral("simulateCopy")), 0);
}

TEST_F(StartupTest, WithNothingSelectedTheEnhanceHotkeyOffersTheManualEntry)
{
    start(true);
    test::await(shell->triggerEnhancement());
    const PaletteController &palette = shell->palette();
    EXPECT_EQ(palette.visibleDialogName(), QString());
    EXPECT_TRUE(palette.isManualEnhanceRowShown());
    EXPECT_EQ(palette.selectedIndex(), 0);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(StartupTest, WithNothingSelectedAnOpenPaletteEnhancesItsHighlightedPrompt)
{
    // Added before start; the wait below is for the palette to highlight it, because that prompt's
    // text is the fallback when no selection is found.
    app.addPrompt(QStringLiteral("Standup"), QStringLiteral("Summarise my standup"));
    start(true);
    test::await(shell->windowService().show());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->palette().highlightedPrompt().has_value(); }, 5000));

    test::await(shell->triggerEnhancement());
    EXPECT_EQ(shell->palette().enhancementText(), QStringLiteral("Summarise my standup"));
}

TEST_F(StartupTest, DuringOnboardingTheEnhanceHotkeyTakesNothingAndMovesNothing)
{
    start(false);
    app.host.copiedSelection = QStringLiteral("selected elsewhere");
    const QPoint position = window.position();
    // Calls are compared as a whole list, so even a saved application or a read of the selection
    // would fail the test.
    const QStringList callsBefore = app.host.calls;
    test::await(shell->triggerEnhancement());
    EXPECT_EQ(app.host.calls, callsBefore);
    EXPECT_EQ(window.position(), position);
    EXPECT_FALSE(shell->palette().isOpen(PaletteController::Dialog::enhancement));
}

} // namespace
