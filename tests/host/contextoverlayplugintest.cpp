/*
 * Tests the context overlay plugin over fakes of the desktop: windows, keys, selections,
 * accessible text and pointer. Calls go from the app side of the messenger through the host
 * channel to the plugin's handle(), and a click on the button comes back the same way and is
 * logged in appCalls. A test sets the fakes, triggers a check with checkSelection() or a change
 * notice, and then looks at the button, the remembered text, the posted keys or the journal. The
 * plugin has to be started first, because checks do nothing while it is disabled.
 */
#include "contextoverlayplugin.h"
#include "fakedesktop.h"
#include "hostcall.h"
#include "hostchannels.h"

#include <QRasterWindow>
#include <QTimer>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace quillon::host;
using namespace quillon::host::test;
using namespace std::chrono_literals;
using quillon::channels::ChannelMessenger;
using quillon::channels::EncodableMap;
using quillon::channels::EncodableValue;
using quillon::channels::MethodChannel;
using quillon::channels::MethodResult;

namespace {

// The process id the plugin is told is its own; a window carrying it counts as Quillon's.
constexpr qint64 ownPid = 4242;

// The last value is the process id, under which the fake accessible text keeps its selections, so
// each application needs a different one.
const WindowInfo mousepad{0x200001, QStringLiteral("mousepad"), QStringLiteral("Mousepad"), 3100};
const WindowInfo xterm{0x300001, QStringLiteral("xterm"), QStringLiteral("XTerm"), 3200};
const WindowInfo feh{0x400001, QStringLiteral("feh"), QStringLiteral("feh"), 3300};
const WindowInfo palette{0x500001, QStringLiteral("quillon"), QStringLiteral("quillon"), ownPid};

/// The plugin over a scripted desktop, called and calling back over the channel as the
/// application does it. Checks run when a test says so: the poll is an hour apart.
class ContextOverlayTest : public ::testing::Test
{
protected:
    ContextOverlayTest()
    {
        windows.existing = {mousepad, xterm, feh, palette};
        // Tests that build a plugin of their own replace this handler, so that calls reach theirs
        // and the fixture's plugin stays unstarted.
        host.setMethodCallHandler([this](const auto &call, auto reply) { plugin.handle(call, std::move(reply)); });
        app.setMethodCallHandler([this](const auto &call, auto reply) {
            appCalls << call.method;
            reply.success();
        });
    }

    MethodResult call(const QString &method, const EncodableValue &arguments = {})
    {
        return callHost(app, method, arguments);
    }

    // The button exists only between start and stop, hence the null check. buttonPosition() has
    // none and needs a started plugin.
    [[nodiscard]] bool buttonShown() const
    {
        return plugin.overlayButton() != nullptr && plugin.overlayButton()->isVisible();
    }
    [[nodiscard]] QPoint buttonPosition() const { return plugin.overlayButton()->position(); }

    /// mousepad in front with text selected, and the button next to it.
    void showOverMousepad(const QString &text = QStringLiteral("Make this prompt sharper"))
    {
        // The button goes 8 pixels right of and below the selection's end: 600 + 120 + 8 = 728 and
        // 300 + 18 + 8 = 326. The fake answers at once unless it is held, so the button can be
        // checked right after checkSelection().
        windows.active = mousepad;
        accessibleText.selections[mousepad.pid.value()] = text;
        accessibleText.selectionEnds[mousepad.pid.value()] = QRect(600, 300, 120, 18);
        plugin.checkSelection();
        ASSERT_TRUE(buttonShown());
    }

    /// A terminal's selection, with the pointer at (300, 200): announced on PRIMARY only, with no
    /// accessible text to place the button by.
    void showOverXterm()
    {
        // A change notice leads to a check only after a delay, so this has to wait for the button.
        // A failed ASSERT leaves just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        windows.active = xterm;
        pointer.at = QPoint(300, 200);
        selections.primary = QStringLiteral("kubectl get pods -A");
        selectionWatch.primaryChanged();
        ASSERT_TRUE(QTest::qWaitFor([&] { return buttonShown(); }, 2000));
    }

    void click()
    {
        QTest::mouseClick(plugin.overlayButton(), Qt::LeftButton, {}, QPoint(16, 16));
    }

    // One log shared by the windows, keys and selections, so a test can compare the order of steps
    // across them. It must be declared before the fakes that are built with it.
    Journal journal;
    FakeWindows windows{journal};
    FakeKeys keys{journal};
    FakeSelections selections{journal};
    // With hold set, questions queue up in held until runHeld() answers them, which stands for a
    // slow application.
    FakeAccessibleText accessibleText;
    FakeSelectionWatch selectionWatch;
    FakePointer pointer;
    FakeWorkAreas workAreas;
    ContextOverlayPlugin::Desktop desktop{windows, keys, selections, accessibleText,
                                          selectionWatch, pointer, workAreas};
    ChannelMessenger messenger;
    // The second time is the poll's interval; an hour keeps it out of the way. Declared after the
    // desktop and the messenger, so it is destroyed before them.
    ContextOverlayPlugin plugin{desktop, messenger.hostSide(), ownPid, {20ms, 1h, 1ms, 50ms}};
    MethodChannel host{messenger.hostSide(), HostChannels::contextOverlay};
    MethodChannel app{messenger.appSide(), HostChannels::contextOverlay};
    QStringList appCalls;
};

EncodableValue argument(const char *key, EncodableValue value)
{
    return EncodableMap{{QString::fromLatin1(key), std::move(value)}};
}

struct ChannelCase
{
    const char *name;
    // When true, the test calls start before the method under test.
    bool enabledBefore;
    QString method;
    EncodableValue arguments;
    MethodResult answer;
    bool enabledAfter;
    // Kept apart from enabledAfter because the plugin can be disabled and still watch the
    // selection.
    bool monitoringAfter;
};

class ContextOverlayChannelTest : public ContextOverlayTest, public ::testing::WithParamInterface<ChannelCase>
{
};

// init with false only disables and leaves the watch running, while stop ends both. Missing or
// mistyped arguments are no channel error: init still answers success and changes nothing, and
// writeFocusedText answers false. Methods that belong to the other direction or to another plugin
// get notImplemented.
const ChannelCase channelCases[] = {
    {"InitTrueStarts", false, "init", argument("enabled", true), MethodResult::success(), true, true},
    {"InitFalseOnlyDisables", true, "init", argument("enabled", false), MethodResult::success(), false, true},
    {"InitWithoutEnabledChangesNothing", true, "init", EncodableMap{}, MethodResult::success(), true, true},
    {"InitWithANonBooleanChangesNothing", false, "init", argument("enabled", "yes"), MethodResult::success(), false, false},
    {"InitWithoutArgumentsChangesNothing", false, "init", {}, MethodResult::success(), false, false},
    {"Start", false, "start", {}, MethodResult::success(), true, true},
    {"StartTwice", true, "start", {}, MethodResult::success(), true, true},
    {"Stop", true, "stop", {}, MethodResult::success(), false, false},
    {"SetTheme", true, "setTheme", argument("theme", "dark"), MethodResult::success(), true, true},
    {"ReadWithNothingSeen", true, "readFocusedText", {}, MethodResult::success(), true, true},
    {"WriteWithoutText", true, "writeFocusedText", EncodableMap{}, MethodResult::success(false), true, true},
    {"WriteWithANonText", true, "writeFocusedText", argument("text", 42), MethodResult::success(false), true, true},
    {"WriteWithNothingSeen", true, "writeFocusedText", argument("text", "new"), MethodResult::success(false), true, true},
    {"SetLoading", true, "setOverlayLoading", argument("loading", true), MethodResult::success(), true, true},
    {"SetError", true, "setOverlayError", {}, MethodResult::success(), true, true},
    {"SetErrorWhileStopped", false, "setOverlayError", {}, MethodResult::success(), false, false},
    {"TheApplicationsOwnMethod", true, "onOverlayClicked", {}, MethodResult::notImplemented(), true, true},
    {"TextInsertionsMethod", true, "savePreviousApp", {}, MethodResult::notImplemented(), true, true},
};

} // namespace

TEST_P(ContextOverlayChannelTest, AnswersAndSwitches)
{
    const ChannelCase &c = GetParam();
    if (c.enabledBefore) {
        ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    }

    EXPECT_EQ(call(c.method, c.arguments), c.answer);
    EXPECT_EQ(plugin.isEnabled(), c.enabledAfter);
    EXPECT_EQ(selectionWatch.isWatching(), c.monitoringAfter);
    // The button is created and dropped together with the watch, even where the plugin is
    // disabled.
    EXPECT_EQ(plugin.overlayButton() != nullptr, c.monitoringAfter);
    EXPECT_TRUE(keys.posted.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Methods, ContextOverlayChannelTest, ::testing::ValuesIn(channelCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(ContextOverlayTest, TheButtonFollowsTheSelectionAndItsText)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    showOverMousepad(QStringLiteral("first draft"));
    EXPECT_EQ(buttonPosition(), QPoint(728, 326));
    EXPECT_EQ(plugin.lastSelectedText(), QStringLiteral("first draft"));
    EXPECT_EQ(call(QStringLiteral("readFocusedText")), MethodResult::success(QStringLiteral("first draft")));

    // The user extends the selection onto the next line.
    accessibleText.selections[mousepad.pid.value()] = QStringLiteral("first draft\n  second line ");
    accessibleText.selectionEnds[mousepad.pid.value()] = QRect(40, 300, 500, 36);
    plugin.checkSelection();
    EXPECT_TRUE(buttonShown());
    // Follows the new end rectangle: 40 + 500 + 8 = 548 and 300 + 36 + 8 = 344.
    EXPECT_EQ(buttonPosition(), QPoint(548, 344));
    EXPECT_EQ(plugin.lastSelectedText(), QStringLiteral("first draft\n  second line "));
    // The text comes back with its line break, indent and trailing space, since writing replaces
    // exactly what was selected.
    EXPECT_EQ(call(QStringLiteral("readFocusedText")),
              MethodResult::success(QStringLiteral("first draft\n  second line ")));
}

TEST_F(ContextOverlayTest, WhatHidesTheButton)
{
    // The password managers and the other Quillon process reuse mousepad's process id, so its
    // selection could still be found there; only the window's names can hide the button. The
    // portal's dialog has a process id of its own, and just the last value ties it to Quillon.
    const QList<std::pair<const char *, std::function<void()>>> hiders{
        {"a blank selection", [&] { accessibleText.selections[mousepad.pid.value()] = QStringLiteral(" \n\t \r\n"); }},
        {"an empty selection", [&] { accessibleText.selections[mousepad.pid.value()] = QString(); }},
        {"an element that stops answering", [&] { accessibleText.selections.remove(mousepad.pid.value()); }},
        {"no active window", [&] { windows.active.reset(); }},
        {"1Password", [&] { windows.active = WindowInfo{0x600001, QStringLiteral("1password"), QStringLiteral("1Password"), 3100}; }},
        {"Bitwarden", [&] { windows.active = WindowInfo{0x600002, QStringLiteral("bitwarden"), QStringLiteral("Bitwarden"), 3100}; }},
        {"KeePassXC", [&] { windows.active = WindowInfo{0x600005, QStringLiteral("keepassxc"), QStringLiteral("KeePassXC"), 3100}; }},
        {"a Bitwarden by its class only", [&] { windows.active = WindowInfo{0x600003, QStringLiteral("xterm"), QStringLiteral("BITWARDEN"), 3100}; }},
        {"another Quillon process", [&] { windows.active = WindowInfo{0x600004, QStringLiteral("quillon-test-editor"), QStringLiteral("quillon-test-editor"), 3100}; }},
        {"Quillon itself", [&] { windows.active = palette; }},
        {"Quillon's file dialog, shown by the desktop portal",
         [&] { windows.active = WindowInfo{0x700001, QStringLiteral("xdg-desktop-portal-gtk"), QStringLiteral("Xdg-desktop-portal-gtk"), 3400, ownPid}; }},
    };
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    for (const auto &[what, hide] : hiders) {
        SCOPED_TRACE(what);
        // Showing the button anew in each round also proves that the previous reason to hide it
        // doesn't stick.
        showOverMousepad();
        hide();
        plugin.checkSelection();
        EXPECT_FALSE(buttonShown());
    }
}

TEST_F(ContextOverlayTest, DeniedApplicationsByTheirWindowClass)
{
    // The cases fit a match that ignores case at the start of either the instance or the class
    // name: "1PASSWORD-beta" is denied by its class alone, while "my-bitwarden" has the name in
    // the wrong place. "keepass2" shares only part of "keepassxc" and is let through.
    const QList<std::pair<WindowInfo, bool>> cases{
        {{1, QStringLiteral("1password"), QStringLiteral("1Password"), 1}, true},
        {{1, QStringLiteral("bitwarden"), QStringLiteral("Bitwarden"), 1}, true},
        {{1, QStringLiteral("quillon"), QStringLiteral("Quillon"), 1}, true},
        {{1, QString(), QStringLiteral("1PASSWORD-beta"), 1}, true},
        {{1, QStringLiteral("bitwarden-desktop"), QString(), 1}, true},
        {{1, QStringLiteral("mousepad"), QStringLiteral("Mousepad"), 1}, false},
        {{1, QStringLiteral("keepassxc"), QStringLiteral("KeePassXC"), 1}, true},
        {{1, QStringLiteral("KeePassXC-2.7.9-x86_64.AppImage"), QStringLiteral("KeePassXC"), 1}, true},
        {{1, QStringLiteral("keepass2"), QStringLiteral("KeePass2"), 1}, false},
        {{1, QStringLiteral("my-bitwarden"), QStringLiteral("Tool"), 1}, false},
        {{1, QString(), QString(), std::nullopt}, false},
    };
    for (const auto &[window, denied] : cases)
        EXPECT_EQ(isDeniedApp(window), denied) << window.instanceName.toStdString() << "/" << window.className.toStdString();
}

TEST_F(ContextOverlayTest, QuillonInFrontHidesTheButtonButKeepsTheSelectionToReadAndShowsItAgainOnReturn)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    showOverMousepad(QStringLiteral("keep me"));
    windows.active = palette;
    plugin.checkSelection();
    EXPECT_FALSE(buttonShown());
    // The palette has to read the selection while it is itself in front, so hiding the button must
    // not forget the text.
    EXPECT_EQ(call(QStringLiteral("readFocusedText")), MethodResult::success(QStringLiteral("keep me")));

    windows.active = mousepad;
    plugin.checkSelection();
    EXPECT_TRUE(buttonShown());
}

TEST_F(ContextOverlayTest, NoChecksWhileDisabledOrStopped)
{
    ASSERT_EQ(call(QStringLiteral("init"), argument("enabled", true)), MethodResult::success());
    // Leaves the watch running but the plugin disabled, so the check below must be stopped by the
    // disabled state alone.
    ASSERT_EQ(call(QStringLiteral("init"), argument("enabled", false)), MethodResult::success());
    windows.active = mousepad;
    accessibleText.selections[mousepad.pid.value()] = QStringLiteral("selected");
    plugin.checkSelection();
    EXPECT_FALSE(buttonShown());

    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    plugin.checkSelection();
    ASSERT_TRUE(buttonShown());
    ASSERT_EQ(call(QStringLiteral("stop")), MethodResult::success());
    EXPECT_EQ(plugin.overlayButton(), nullptr);
    EXPECT_EQ(plugin.lastSelectedText(), QString());
    // Success without a value means that there is nothing to read; the earlier selection is
    // forgotten on stop.
    EXPECT_EQ(call(QStringLiteral("readFocusedText")), MethodResult::success());
}

TEST_F(ContextOverlayTest, ATerminalsSelectionIsPrimaryTakenWhileItWasInFront)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    ASSERT_NO_FATAL_FAILURE(showOverXterm());
    EXPECT_EQ(buttonPosition(), QPoint(308, 208)) << "no bounds without accessibility: by the pointer";
    EXPECT_EQ(call(QStringLiteral("readFocusedText")), MethodResult::success(QStringLiteral("kubectl get pods -A")));

    // Another window without accessibility comes to the front; PRIMARY is still the terminal's.
    windows.active = feh;
    plugin.checkSelection();
    EXPECT_FALSE(buttonShown());
}

TEST_F(ContextOverlayTest, QuillonsOwnPasteIntoATerminalIsNoSelection)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    ASSERT_NO_FATAL_FAILURE(showOverXterm());

    // The result goes back with Shift+Insert, so Quillon holds PRIMARY afterwards; the terminal
    // stays in front.
    ASSERT_EQ(call(QStringLiteral("writeFocusedText"), argument("text", "kubectl get pods --all-namespaces")),
              MethodResult::success(true));
    // Confirms the setup: without owning PRIMARY after the paste, the check below would prove
    // nothing.
    ASSERT_TRUE(selections.ownsPrimary());
    plugin.checkSelection();
    EXPECT_FALSE(buttonShown());
    // The remembered terminal selection is gone too, so a later write can't aim at text that was
    // already replaced.
    EXPECT_EQ(call(QStringLiteral("readFocusedText")), MethodResult::success());
}

TEST_F(ContextOverlayTest, ASelectionChangeIsCheckedOnceTheDragEnds)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    windows.active = mousepad;
    accessibleText.selections[mousepad.pid.value()] = QStringLiteral("half a sentence");
    pointer.buttonHeld = true;
    selectionWatch.primaryChanged();
    selectionWatch.primaryChanged();
    // Far longer than the delay that follows a change notice, so a check that ignored the held
    // button would have shown itself by now.
    QTest::qWait(150);
    EXPECT_FALSE(buttonShown()) << "shown while the button is still down";

    // No new notice follows the release and the poll is an hour away, so the plugin must come back
    // to the pending check by itself.
    pointer.buttonHeld = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return buttonShown(); }, 2000));
}

TEST_F(ContextOverlayTest, ThePollFindsASelectionWithoutAnyChangeNotice)
{
    // A second plugin on the same desktop with a poll every 30 ms. The redirected handler makes
    // start reach this one.
    ContextOverlayPlugin polling{desktop, messenger.hostSide(), ownPid, {20ms, 30ms, 1ms, 50ms}};
    host.setMethodCallHandler([&](const auto &call, auto reply) { polling.handle(call, std::move(reply)); });
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    windows.active = mousepad;
    accessibleText.selections[mousepad.pid.value()] = QStringLiteral("selected with the keyboard");
    EXPECT_TRUE(QTest::qWaitFor([&] { return polling.overlayButton()->isVisible(); }, 2000));
    accessibleText.selections[mousepad.pid.value()] = QString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !polling.overlayButton()->isVisible(); }, 2000));
}

TEST_F(ContextOverlayTest, AClickCallsTheApplicationUnlessLoading)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    showOverMousepad();
    click();
    // The call crosses the channel asynchronously, so it can't be counted right after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return appCalls.size() == 1; }, 2000));
    EXPECT_EQ(appCalls, QStringList{QStringLiteral("onOverlayClicked")});

    ASSERT_EQ(call(QStringLiteral("setOverlayLoading"), argument("loading", true)), MethodResult::success());
    EXPECT_TRUE(plugin.overlayButton()->isLoading());
    click();
    // The error look drops the button's loading state for a second; the click still counts as loading.
    ASSERT_EQ(call(QStringLiteral("setOverlayError")), MethodResult::success());
    EXPECT_FALSE(plugin.overlayButton()->isLoading());
    click();
    // Gives calls from the two ignored clicks time to arrive before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(appCalls.size(), 1);

    ASSERT_EQ(call(QStringLiteral("setOverlayLoading"), argument("loading", false)), MethodResult::success());
    click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return appCalls.size() == 2; }, 2000));
}

TEST_F(ContextOverlayTest, TheErrorLookLastsASecondThenLoadingIsBack)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    // The reference is good only while the plugin runs, as stop drops the button.
    OverlayButton &button = *plugin.overlayButton();
    ASSERT_EQ(call(QStringLiteral("setOverlayLoading"), argument("loading", true)), MethodResult::success());
    ASSERT_EQ(call(QStringLiteral("setOverlayError")), MethodResult::success());
    EXPECT_FALSE(button.isLoading());
    QTest::qWait(500);
    // A second error within the first must not remember "not loading".
    ASSERT_EQ(call(QStringLiteral("setOverlayError")), MethodResult::success());
    // At about 1200 ms the first error's second is over, but the one begun at 500 ms lasts until
    // about 1500 ms. Loading must therefore still be off here and return soon after.
    QTest::qWait(700);
    EXPECT_FALSE(button.isLoading()) << "the second error restarted the second";
    EXPECT_TRUE(QTest::qWaitFor([&] { return button.isLoading(); }, 1000));
}

TEST_F(ContextOverlayTest, WritingGoesThroughAccessibilityWithoutTouchingTheClipboard)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    // Makes the fake accept a direct replacement in mousepad. Without this entry a write falls
    // back to pasting.
    accessibleText.editable.insert(mousepad.pid.value());
    showOverMousepad();
    selections.clipboard = QStringLiteral("the user's clipboard");

    EXPECT_EQ(call(QStringLiteral("writeFocusedText"), argument("text", "A sharper prompt")), MethodResult::success(true));
    EXPECT_EQ(accessibleText.replacements.value(mousepad.pid.value()), QStringLiteral("A sharper prompt"));
    // Bringing a window forward, taking the clipboard and posting keys would each leave an entry
    // here, so an empty journal rules out the paste route.
    EXPECT_EQ(journal.entries, QStringList());
    EXPECT_TRUE(keys.posted.isEmpty());
}

TEST_F(ContextOverlayTest, WritingFallsBackToAPasteAndPutsTheClipboardBack)
{
    // The terminal pastes with Shift+Insert, which reads PRIMARY in xterm, so the plugin takes
    // both selections there. The editor pastes with Ctrl+V and needs only the clipboard. In both
    // cases the window must be brought forward and the text be in place before the keys are
    // posted.
    const QList<std::tuple<const char *, WindowInfo, KeyChord, QStringList>> cases{
        {"a terminal without accessibility", xterm, KeyChord{{XK_Shift_L, XK_Insert}},
         {QStringLiteral("activate %1").arg(xterm.id), QStringLiteral("own clipboard: A sharper prompt"),
          QStringLiteral("own primary"), QStringLiteral("post")}},
        {"an element that ignores the write", mousepad, KeyChord{{XK_Control_L, XK_v}},
         {QStringLiteral("activate %1").arg(mousepad.id), QStringLiteral("own clipboard: A sharper prompt"),
          QStringLiteral("post")}},
    };
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    for (const auto &[what, window, chord, expected] : cases) {
        SCOPED_TRACE(what);
        windows.active = window;
        accessibleText.selections[mousepad.pid.value()] = QStringLiteral("draft");
        selections.primary = QStringLiteral("draft");
        selectionWatch.primaryChanged();
        // The write aims at the remembered element, so the test waits until that belongs to this
        // round's window and not to the previous one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return plugin.focusedElement() && plugin.focusedElement()->window == window; }, 2000));
        // Quillon is in front when the user accepts a result, so the write has to bring the
        // selection's window back first.
        windows.active = palette;
        selections.clipboard = QStringLiteral("the user's clipboard");
        // Drops what earlier rounds logged, so only this write's steps are compared.
        journal.entries.clear();
        keys.posted.clear();

        EXPECT_EQ(call(QStringLiteral("writeFocusedText"), argument("text", "A sharper prompt")), MethodResult::success(true));
        EXPECT_EQ(journal.entries, expected);
        EXPECT_EQ(windows.activeWindow(), window) << "the paste went to another window";
        EXPECT_EQ(keys.posted, QList<KeyChord>{chord});
        // The result stays on the clipboard for a moment after the answer, because the target
        // fetches it only when it handles the key press. Putting the old content back at once
        // would paste that instead.
        EXPECT_EQ(selections.clipboard, QStringLiteral("A sharper prompt"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return selections.clipboard == QStringLiteral("the user's clipboard"); }, 2000));
    }
}

TEST_F(ContextOverlayTest, AFailedPasteAnswersFalse)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    showOverMousepad();
    // mousepad isn't marked editable here, so the write goes on to the paste, where the fake
    // refuses the keys.
    keys.accepts = false;
    EXPECT_EQ(call(QStringLiteral("writeFocusedText"), argument("text", "x")), MethodResult::success(false));
}

TEST_F(ContextOverlayTest, APluginGoneWhileAWriteWaitsForTheWindowPastesNothing)
{
    // Held by a pointer so that the test can destroy it in the middle of a write.
    auto doomed = std::make_unique<ContextOverlayPlugin>(desktop, messenger.hostSide(), ownPid,
                                                         ContextOverlayPlugin::Timing{20ms, 1h, 1ms, 50ms});
    host.setMethodCallHandler([&doomed](const auto &call, auto reply) { doomed->handle(call, std::move(reply)); });
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    windows.active = mousepad;
    accessibleText.selections[mousepad.pid.value()] = QStringLiteral("draft");
    doomed->checkSelection();
    ASSERT_TRUE(doomed->focusedElement());
    windows.active = palette;
    windows.honoursRequests = false; // the write keeps waiting for mousepad to come back

    std::optional<MethodResult> answer;
    // Started without waiting for its end, since the answer comes only after the plugin is
    // destroyed. The task is kept in a variable while it runs.
    const QCoro::Task<void> writing =
        detail::callInto(app, QStringLiteral("writeFocusedText"), argument("text", "A sharper prompt"), answer);
    // The activation request shows that the write has got as far as waiting for the window, which
    // is the moment to destroy the plugin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.entries.contains(QStringLiteral("activate %1").arg(mousepad.id)); }, 2000));

    doomed.reset();
    // The handler refers to the plugin just destroyed, so it must be removed before another call
    // can reach it.
    host.setMethodCallHandler({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
    // The caller still gets an answer: a reply dropped unanswered arrives as the no-reply error
    // rather than leaving the caller waiting.
    EXPECT_EQ(answer->error().code, quillon::channels::MethodReply::noReplyCode);
    EXPECT_TRUE(keys.posted.isEmpty());
}

TEST_F(ContextOverlayTest, TheButtonDoesNotKeepQuillonRunningAfterItsLastWindowCloses)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    showOverMousepad();
    QRasterWindow mainWindow;
    mainWindow.show();

    // This setting is global to the process, so it is saved here and restored after the event loop
    // for the tests that follow.
    const bool quitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    bool shownAtClose = false;
    QTimer closing;
    closing.setSingleShot(true);
    // Closes the window from within the event loop, because the quit on last close has an effect
    // only while exec() runs.
    closing.callOnTimeout([&] {
        shownAtClose = buttonShown();
        mainWindow.close();
    });
    closing.start(50);
    bool keptRunning = false;
    QTimer stopping;
    // Ends the loop after three seconds if the button's window keeps the application alive;
    // without it a failure would hang the test run.
    stopping.callOnTimeout([&] {
        keptRunning = true;
        QCoreApplication::quit();
    });
    stopping.start(3000);
    QGuiApplication::exec();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);

    // If the button had already been hidden at that moment, the quit would prove nothing about it.
    EXPECT_TRUE(shownAtClose);
    EXPECT_FALSE(keptRunning);
}

TEST_F(ContextOverlayTest, NoPasteWhenTheSelectionsWindowDoesNotComeBack)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    showOverMousepad();
    windows.active = palette;
    // The request to bring mousepad back is ignored, so the palette keeps the keyboard focus and
    // posted keys would land there.
    windows.honoursRequests = false;
    EXPECT_EQ(call(QStringLiteral("writeFocusedText"), argument("text", "x")), MethodResult::success(false));
    EXPECT_TRUE(keys.posted.isEmpty()) << "pasted into Quillon";
}

TEST_F(ContextOverlayTest, TheFocusedElementIsReadAsideAndChecksDoNotPileUpBehindIt)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    accessibleText.hold = true;
    windows.active = mousepad;
    accessibleText.selections[mousepad.pid.value()] = QStringLiteral("selected while the editor is slow");
    accessibleText.selectionEnds[mousepad.pid.value()] = QRect(600, 300, 120, 18);

    // This only queues the question: nothing is looked up yet, and the check returns without a
    // button.
    plugin.checkSelection();
    EXPECT_EQ(accessibleText.lookups, 0) << "the check read the element itself";
    EXPECT_FALSE(buttonShown());
    // Polls and selection changes while the application has not answered.
    plugin.checkSelection();
    plugin.checkSelection();
    selectionWatch.primaryChanged();
    // Outlasts the delay after the change notice, so the check it causes has also come while the
    // first question is open.
    QTest::qWait(60);
    EXPECT_EQ(accessibleText.held.size(), 1);

    // Answers the first question and also the follow-up. The three checks that came meanwhile are
    // merged into that one extra look, hence two lookups and not four.
    accessibleText.runHeld();
    EXPECT_TRUE(buttonShown());
    EXPECT_EQ(buttonPosition(), QPoint(728, 326));
    EXPECT_EQ(accessibleText.lookups, 2) << "one look, and one more for the checks that came meanwhile";
}

TEST_F(ContextOverlayTest, ALookThatComesBackLateShowsNothingStale)
{
    const QList<std::pair<const char *, std::function<void()>>> meanwhile{
        {"another window came to the front", [&] { windows.active = feh; }},
        {"Quillon came to the front", [&] { windows.active = palette; }},
        {"the overlay was stopped", [&] { ASSERT_EQ(call(QStringLiteral("stop")), MethodResult::success()); }},
    };
    for (const auto &[what, change] : meanwhile) {
        SCOPED_TRACE(what);
        // Needed again in each round, as a change may have stopped the plugin; starting one that
        // already runs does no harm.
        ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
        accessibleText.hold = true;
        windows.active = mousepad;
        accessibleText.selections[mousepad.pid.value()] = QStringLiteral("old selection");
        plugin.checkSelection();
        // Changes the scene between question and answer, so the answer describes a window that is
        // no longer in front or a plugin that has stopped.
        change();
        accessibleText.runHeld();
        accessibleText.hold = false;
        EXPECT_FALSE(buttonShown());
        EXPECT_EQ(plugin.lastSelectedText(), QString());
    }
}

TEST_F(ContextOverlayTest, AnAnswerForAPluginThatIsGoneIsDropped)
{
    accessibleText.hold = true;
    {
        // The inner scope destroys this plugin while its question is still held, so the answer
        // outlives the one who asked.
        ContextOverlayPlugin gone{desktop, messenger.hostSide(), ownPid, {20ms, 1h, 1ms, 50ms}};
        host.setMethodCallHandler([&](const auto &call, auto reply) { gone.handle(call, std::move(reply)); });
        ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
        windows.active = mousepad;
        accessibleText.selections[mousepad.pid.value()] = QStringLiteral("selected");
        gone.checkSelection();
        // The handler refers to the plugin about to go, so it is cleared before the scope ends.
        host.setMethodCallHandler({});
    }
    ASSERT_EQ(accessibleText.held.size(), 1);
    accessibleText.runHeld();
    // The lookup still runs, but its answer must not reach the destroyed plugin.
    EXPECT_EQ(accessibleText.lookups, 1);
}

TEST_F(ContextOverlayTest, ReadingAndWritingWaitForTheElementWithoutHoldingTheCaller)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    accessibleText.editable.insert(mousepad.pid.value());
    showOverMousepad(QStringLiteral("draft"));
    // Set only after the button is shown, as showOverMousepad() expects the look to be answered at
    // once.
    accessibleText.hold = true;

    std::optional<MethodResult> read;
    std::optional<MethodResult> written;
    // Uses invokeMethod() with callbacks because callHost() returns only with the result, which
    // can't come while the look is held.
    app.invokeMethod(QStringLiteral("readFocusedText"), {}, [&](const MethodResult &result) { read = result; });
    app.invokeMethod(QStringLiteral("writeFocusedText"), argument("text", "A sharper prompt"),
                     [&](const MethodResult &result) { written = result; });
    // Reading and writing each ask for the element afresh instead of using the remembered text, so
    // two questions are waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibleText.held.size() == 2; }, 2000));
    QTest::qWait(20);
    EXPECT_FALSE(read || written) << "answered before the element was read";

    accessibleText.runHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return read && written; }, 2000));
    EXPECT_EQ(*read, MethodResult::success(QStringLiteral("draft")));
    EXPECT_EQ(*written, MethodResult::success(true));
    EXPECT_EQ(accessibleText.replacements.value(mousepad.pid.value()), QStringLiteral("A sharper prompt"));
}

TEST_F(ContextOverlayTest, ALongSelectionIsAskedOnlyForItsStartAndEndAndPollsOnlyForWhereItLies)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    showOverMousepad(QString(150000, QLatin1Char('x')));
    EXPECT_EQ(buttonPosition(), QPoint(728, 326));
    // Out of 150000 characters at most 256 are read, so the cost of a check doesn't grow with the
    // selection.
    EXPECT_LE(accessibleText.charactersRead, 256);
    EXPECT_EQ(accessibleText.boundsAsked, 1);

    const int charactersRead = accessibleText.charactersRead;
    for (int poll = 0; poll < 5; ++poll)
        plugin.checkSelection();
    // One look from showing the button and one for each of the five polls. The polls still look at
    // the element but neither read its text nor measure its bounds again.
    EXPECT_EQ(accessibleText.lookups, 6);
    EXPECT_EQ(accessibleText.charactersRead, charactersRead) << "the polls read the selection again";
    EXPECT_EQ(accessibleText.boundsAsked, 1) << "the polls measured the selection again";
}

TEST_F(ContextOverlayTest, AnApplicationThatAnswersSlowlyIsLeftAloneForAWhile)
{
    ContextOverlayPlugin patient{desktop, messenger.hostSide(), ownPid, {20ms, 1h, 1ms, 50ms, 1000ms, 30ms}};
    host.setMethodCallHandler([&](const auto &call, auto reply) { patient.handle(call, std::move(reply)); });
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    windows.active = mousepad;
    accessibleText.selections[mousepad.pid.value()] = QStringLiteral("selected in a busy editor");
    accessibleText.hold = true;
    patient.checkSelection();
    // Holds the answer back for 200 ms, long enough to count as slow under the timing given to
    // this plugin.
    QTest::qWait(200);
    accessibleText.runHeld();
    // A slow answer is still used; it only delays the questions after it.
    ASSERT_TRUE(patient.overlayButton()->isVisible());

    // The answer took far longer than a look at an application at work: no question for a while.
    patient.checkSelection();
    patient.checkSelection();
    EXPECT_TRUE(accessibleText.held.isEmpty()) << "asked the busy editor again at once";

    // Then the editor is asked again, and an answer in time ends the rest.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        patient.checkSelection();
        return !accessibleText.held.isEmpty();
    }, 2000));
    accessibleText.runHeld();
    accessibleText.hold = false;
    // Counted after the prompt answer, so the two checks that follow must add exactly two lookups
    // if the pause has really ended.
    const int lookups = accessibleText.lookups;
    patient.checkSelection();
    patient.checkSelection();
    EXPECT_EQ(accessibleText.lookups, lookups + 2);
}

TEST_F(ContextOverlayTest, TheButtonStaysWhereItWasPlacedUntilTheSelectionChanges)
{
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    // A keyboard selection in a terminal: placed by the pointer once, not following it.
    ASSERT_NO_FATAL_FAILURE(showOverXterm());
    EXPECT_EQ(buttonPosition(), QPoint(308, 208));
    // Moves only the pointer. With the selection unchanged the button must not run after it.
    pointer.at = QPoint(900, 700);
    plugin.checkSelection();
    EXPECT_EQ(buttonPosition(), QPoint(308, 208));
    selections.primary = QStringLiteral("kubectl get pods");
    selectionWatch.primaryChanged();
    // A new selection is placed by the pointer's current position: 900 + 8 and 700 + 8.
    EXPECT_TRUE(QTest::qWaitFor([&] { return buttonPosition() == QPoint(908, 708); }, 2000));

    // An editor's selection, placed by its end: the same selection keeps its place.
    showOverMousepad(QStringLiteral("first draft"));
    EXPECT_EQ(buttonPosition(), QPoint(728, 326));
    // The end moves while the text stays the same, as it does when the user scrolls; the button
    // keeps its place.
    accessibleText.selectionEnds[mousepad.pid.value()] = QRect(40, 500, 10, 18);
    plugin.checkSelection();
    EXPECT_EQ(buttonPosition(), QPoint(728, 326));
    accessibleText.selections[mousepad.pid.value()] = QStringLiteral("first draft, longer");
    plugin.checkSelection();
    // The changed text has the button placed anew, now by the rectangle set earlier: 40 + 10 + 8 =
    // 58 and 500 + 18 + 8 = 526.
    EXPECT_EQ(buttonPosition(), QPoint(58, 526));
}
