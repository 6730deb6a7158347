/*
 * Drives key recording from a pressed key to a registered combination, with a ShortcutService on
 * top of a fake hot-key service. Recorded keys enter the capture, which asks the controller to
 * rebind; the controller passes the change to the service and publishes the resulting state, from
 * which the capture takes its text. The hot-keys are taken down while a recording runs and must be
 * registered again when it ends, however it ends. The last test covers the earlier step alone,
 * turning a native key event into a HotKey.
 */
#include "core/shortcuts/physicalkeys.h"
#include "core/shortcuts/shortcuterrors.h"
#include "core/shortcuts/shortcutservice.h"
#include "presentation/shortcuts/shortcutcapture.h"
#include "presentation/shortcuts/shortcutcontroller.h"
#include "presentation/shortcuts/shortcutkeyrecorder.h"
#include "presentation/toast/toast.h"
#include "await.h"
#include "fakehotkeyservice.h"
#include "shortcutprinters.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

using M = ShortcutModifier;
using A = ShortcutAction;

constexpr quint64 keyK = 0x7000E, keyP = 0x70013;
constexpr quint64 shiftLeft = 0x700E1;

HotKey pressed(quint64 usage, QList<M> modifiers)
{
    return HotKey{QString(), usage, std::move(modifiers), true};
}

struct Fixture
{
    // The order of these members matters: the service is built on hotKeys and the controller on
    // the service's address, and destruction runs the other way round.
    test::FakeHotKeyService hotKeys;
    ShortcutService service{nullptr, hotKeys};
    ShortcutController controller{&service};
    Toast toast;
    int palettePresses = 0;

    // Only openPalette gets a callback, yet later tests count three identifiers, so actions
    // without a callback are registered too. The callback captures this, so a Fixture must stay
    // where it was built.
    Fixture() { test::await(service.registerAll({{A::openPalette, [this] { ++palettePresses; }}})); }
};

} // namespace

TEST(ShortcutController, WithoutServiceShowsTheDefaultsAndChangesNothing)
{
    ShortcutController controller(nullptr);
    QSignalSpy published(&controller, &ShortcutController::stateChanged);

    test::await(controller.rebind(A::openPalette, ShortcutBinding(A::openPalette, keyK, QStringLiteral("K"), {M::alt})));
    test::await(controller.restoreDefaults());
    test::await(controller.suspendHotkeys());
    test::await(controller.resumeHotkeys());

    EXPECT_EQ(controller.state(), ShortcutBinding::defaults());
    EXPECT_EQ(published.count(), 0);
}

TEST(ShortcutController, PublishesAfterChangesAndPassesRefusalsOnUnchanged)
{
    Fixture f;
    QSignalSpy published(&f.controller, &ShortcutController::stateChanged);

    const ShortcutBinding altK(A::openPalette, keyK, QStringLiteral("K"), {M::alt});
    test::await(f.controller.rebind(A::openPalette, altK));
    EXPECT_EQ(f.controller.bindingFor(A::openPalette), altK);
    EXPECT_EQ(published.count(), 1);

    // The empty modifier list makes this binding invalid. The count stays at 1 afterwards, so a
    // refused rebind publishes nothing.
    EXPECT_THROW(test::await(f.controller.rebind(A::enhanceText, ShortcutBinding(A::enhanceText, keyK, QStringLiteral("K"), {}))),
                 ShortcutValidationException);
    EXPECT_EQ(published.count(), 1);

    test::await(f.controller.restoreDefaults());
    EXPECT_EQ(f.controller.state(), ShortcutBinding::defaults());
    EXPECT_EQ(published.count(), 2);
}

TEST(ShortcutController, ARefusedRestoreShowsTheCombinationsStillRegistered)
{
    Fixture f;
    const ShortcutBinding altK(A::openPalette, keyK, QStringLiteral("K"), {M::alt});
    test::await(f.controller.rebind(A::openPalette, altK));
    // Set after the rebind, so Alt+K is in place first. The palette's default, Ctrl+Shift+P, uses
    // the refused key, so it is the restore that fails.
    f.hotKeys.refuse = [](const HotKey &hotKey) { return hotKey.usageCode == keyP; };
    QSignalSpy published(&f.controller, &ShortcutController::stateChanged);

    EXPECT_THROW(test::await(f.controller.restoreDefaults()), ShortcutRegistrationException);

    // Unlike the refused rebind in the test before, a failed restore does publish once, although
    // the state ends up equal to the earlier Alt+K.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(f.controller.bindingFor(A::openPalette), altK);
    EXPECT_EQ(f.hotKeys.find(QStringLiteral("quillon.openPalette"))->hotKey.usageCode, keyK);
}

// One recording, from the tap on the chip to its end, for each way a recording can go.
TEST(ShortcutCapture, RecordingEndsAsTheKeysSay)
{
    // A row feeds its presses in order and then states what must be left: recording or not, which
    // toast, and the chip's text. toastMessage is read only when toast holds a type.
    struct Case
    {
        const char *name;
        QList<HotKey> presses;
        bool refuseK;
        bool stillRecording;
        std::optional<Toast::Type> toast;
        const char *toastMessage;
        const char *combination;
    };
    // The rows start from the defaults, so an unsuccessful or unfinished recording leaves
    // Ctrl+Shift+P. In the accepted row the press lists alt before control but shows as
    // Ctrl+Alt+K: the text has its own modifier order.
    const Case cases[] = {
        {"modifier keys alone keep recording", {pressed(shiftLeft, {}), pressed(0x700E3, {M::shift})}, false, true,
         std::nullopt, "", "Ctrl+Shift+P"},
        {"Escape cancels", {pressed(shiftLeft, {}), pressed(ShortcutCapture::escapeKey, {M::shift})}, false, false,
         std::nullopt, "", "Ctrl+Shift+P"},
        {"a new combination is taken without a toast", {pressed(keyK, {M::alt, M::control})}, false, false,
         std::nullopt, "", "Ctrl+Alt+K"},
        {"a key without modifier is refused", {pressed(keyK, {})}, false, false, Toast::Type::warning,
         "Add at least one modifier key (e.g. Ctrl, Cmd or Shift).", "Ctrl+Shift+P"},
        {"another action's combination is refused", {pressed(0x70008, {M::shift, M::control})}, false, false,
         Toast::Type::warning, "That combination is already used by \"Enhance Text\".", "Ctrl+Shift+P"},
        {"a combination the system refuses", {pressed(keyK, {M::alt})}, true, false, Toast::Type::error,
         "That combination could not be set. It may be in use by your system or another app.", "Ctrl+Shift+P"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Comes after the Fixture has registered the defaults. None of them uses K, so they can be
        // registered again once the new combination is turned down.
        if (c.refuseK)
            f.hotKeys.refuse = [](const HotKey &hotKey) { return hotKey.usageCode == keyK; };
        ShortcutCapture capture;
        capture.setController(&f.controller);
        capture.setToast(&f.toast);

        capture.startRecording();
        EXPECT_TRUE(capture.isRecording());
        EXPECT_TRUE(f.hotKeys.registered.isEmpty()) << "the hot-keys are suspended while recording";

        for (const HotKey &press : c.presses)
            capture.onRecorded(press);

        EXPECT_EQ(capture.isRecording(), c.stillRecording);
        EXPECT_EQ(f.toast.isVisible(), c.toast.has_value());
        if (c.toast) {
            EXPECT_EQ(f.toast.type(), *c.toast);
            EXPECT_EQ(f.toast.message(), QString::fromUtf8(c.toastMessage));
        }
        EXPECT_EQ(capture.combination(), QString::fromUtf8(c.combination));
        // While recording goes on the hot-keys stay down, so their return can be checked only for
        // rows that ended.
        if (!c.stillRecording) {
            EXPECT_EQ(f.hotKeys.identifiers().size(), 3) << "the hot-keys are back";
            EXPECT_TRUE(f.hotKeys.press(QStringLiteral("quillon.openPalette")));
        }
    }
}

TEST(ShortcutCapture, RemovedWhileRecordingBringsTheHotKeysBack)
{
    Fixture f;
    {
        ShortcutCapture capture;
        capture.setController(&f.controller);
        capture.startRecording();
        ASSERT_TRUE(f.hotKeys.registered.isEmpty());
    }
    EXPECT_EQ(f.hotKeys.identifiers().size(), 3);
    EXPECT_TRUE(f.hotKeys.press(QStringLiteral("quillon.openPalette")));
    EXPECT_EQ(f.palettePresses, 1);
}

TEST(ShortcutCapture, ShowsTheControllersCombinationAsItChanges)
{
    Fixture f;
    ShortcutCapture capture;
    capture.setActionName(QStringLiteral("saveNewPrompt"));
    EXPECT_EQ(capture.combination(), QStringLiteral("Ctrl+Shift+N")) << "the default before a controller is set";
    capture.setController(&f.controller);
    // Attached after setController, so the count covers the rebind alone.
    QSignalSpy changed(&capture, &ShortcutCapture::combinationChanged);

    test::await(f.controller.rebind(A::saveNewPrompt, ShortcutBinding(A::saveNewPrompt, keyK, QStringLiteral("K"), {M::meta})));

    EXPECT_EQ(capture.combination(), QStringLiteral("Super+K"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(capture.label(), QStringLiteral("Save New Prompt"));
    EXPECT_EQ(capture.description(), QStringLiteral("Capture a prompt for later use"));
}

TEST(ShortcutKeyRecorder, RecordsThePhysicalKeyWithTheModifiersHeld)
{
    struct Case
    {
        const char *name;
        quint32 keysym;
        Qt::KeyboardModifiers modifiers;
        quint64 usage;
        QList<M> expected;
    };
    // 'P' and 'k' lead to physical keys whatever the case. '!' is not traced back to the key that
    // carries it; its keysym is or-ed with keysymUsageBase instead. For the Shift key pressed with
    // Shift and Ctrl reported, shift is dropped and control remains.
    const Case cases[] = {
        {"Ctrl+Shift+P reports the shifted keysym", 'P', Qt::ControlModifier | Qt::ShiftModifier, keyP,
         {M::control, M::shift}},
        {"modifiers listed in their fixed order", 'k', Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier,
         keyK, {M::alt, M::control, M::meta, M::shift}},
        {"a shifted symbol is kept as the symbol", '!', Qt::ShiftModifier, keysymUsageBase | '!', {M::shift}},
        {"a modifier key leaves out its own modifier", 0xffe1, Qt::ShiftModifier | Qt::ControlModifier, shiftLeft,
         {M::control}},
        {"Escape", 0xff1b, Qt::NoModifier, ShortcutCapture::escapeKey, {}},
        {"a key outside the table", 0x1008ff14, Qt::ControlModifier, keysymUsageBase | 0x1008ff14, {M::control}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The Qt key is unknown and the scan code 0, so the result can come only from the keysym
        // and the modifiers.
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, c.modifiers, 0, c.keysym, 0);
        EXPECT_EQ(ShortcutKeyRecorder::recordedCombination(event), pressed(c.usage, c.expected));
    }
}
