/*
 * Runs the shortcut service on the real X11 hot-key service and presses keys from outside with
 * xdotool or XTest. It needs an X display, the xdotool program and the grabber helper, which acts
 * as a second X client. PressLog supplies the handlers and waits for their calls in an event loop.
 * To show that a chord did nothing, a test sends the enhance chord after it and waits for that
 * one: once it has arrived, the earlier chord has had its turn.
 */
#include "core/preferences/preferencesservice.h"
#include "core/shortcuts/shortcuterrors.h"
#include "core/shortcuts/shortcutservice.h"
#include "x11hotkeyservice.h"
#include "await.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace quillon;

namespace {

using A = ShortcutAction;
using M = ShortcutModifier;

constexpr quint64 keyK = 0x7000E, keyG = 0x7000A;
// Alt is taken to be Mod1, its usual place in the X modifier map. The helper receives these masks
// as plain numbers.
constexpr std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr std::uint16_t controlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

// False if the program does not start, takes longer than ten seconds, crashes or returns an error.
// Waiting on the process does not run this thread's event loop, so events for this thread stay
// queued until the test waits for them.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// Runs the grabber helper in probe mode: true when nobody holds the combination.
bool combinationIsFree(std::uint16_t modifiers, quint32 keysym)
{
    // The probe has to be another process: X refuses a key grab that a different client holds, but
    // lets a client repeat its own. The answer is also false if the helper cannot be started or
    // does not finish within ten seconds.
    QProcess probe;
    probe.start(QStringLiteral(QUILLON_HOTKEY_GRABBER),
                {QStringLiteral("probe"), QString::number(modifiers), QString::number(keysym)});
    return probe.waitForFinished(10000) && probe.exitCode() == 0;
}

/// Another X client holding a combination until it is destroyed.
class Grabber
{
public:
    Grabber(std::uint16_t modifiers, quint32 keysym, bool numLockOnly = false)
    {
        QStringList arguments{QStringLiteral("hold"), QString::number(modifiers), QString::number(keysym)};
        if (numLockOnly)
            arguments.append(QStringLiteral("numlock-only"));
        m_process.start(QStringLiteral(QUILLON_HOTKEY_GRABBER), arguments);
        // Blocks until the helper reports its grab, so the test does not race it for the
        // combination. Other output, or ten seconds of silence, leaves m_ready false.
        m_ready = m_process.waitForReadyRead(10000) && m_process.readAll().startsWith("grabbed");
    }
    ~Grabber()
    {
        // The X server drops a client's key grabs when its connection closes. Waiting for the
        // process to end matters because a probe right after this could otherwise still find the
        // combination held.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    [[nodiscard]] bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

/// Counts the presses each handler saw and waits for them without polling.
struct PressLog
{
    std::map<A, int> presses;
    std::chrono::steady_clock::time_point lastPress;
    // Points at the loop on waitFor's stack and is null outside that call, so a handler that runs
    // at another time has nothing to quit.
    QEventLoop *waiting = nullptr;

    ShortcutService::Handlers handlersFor(std::initializer_list<A> actions)
    {
        ShortcutService::Handlers handlers;
        for (const A action : actions) {
            // The handler captures this, so the log must not move or go away while the handler can
            // still be called.
            handlers[action] = [this, action] {
                // The time is taken before the other work, so the map access and the wake-up of
                // the waiting loop stay out of the measured latency.
                lastPress = std::chrono::steady_clock::now();
                ++presses[action];
                if (waiting)
                    waiting->quit();
            };
        }
        return handlers;
    }

    /// True once the action has been pressed count times; gives up after ten seconds.
    bool waitFor(A action, int count)
    {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(10000);
        waiting = &loop;
        // Any logged action quits the loop, so the count is checked again after each return. The
        // count runs from the creation of the log, not from this call: if it has been reached
        // already, the loop is not entered.
        while (presses[action] < count && timeout.isActive())
            loop.exec();
        waiting = nullptr;
        return presses[action] >= count;
    }
};

class X11HotKeys : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    PreferencesService preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    host::X11HotKeyService hotKeys;
    ShortcutService service{&preferences, hotKeys};
    PressLog log;
};

} // namespace

TEST_F(X11HotKeys, ThePaletteHotKeyReachesItsHandlerWhateverTheLocks)
{
    test::await(service.registerAll(log.handlersFor({A::openPalette})));
    struct Case
    {
        const char *name;
        QStringList locks;
    };
    const Case cases[] = {
        {"no lock", {}},
        {"Num Lock", {QStringLiteral("Num_Lock")}},
        {"Caps Lock", {QStringLiteral("Caps_Lock")}},
        {"both", {QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}},
    };
    // The log is not reset between cases, so the four cases wait for totals of 1, 2, 3 and 4.
    int expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &lock : c.locks)
            ASSERT_TRUE(xdotool({QStringLiteral("key"), lock}));
        // X matches a key grab against the exact modifier state, in which Num Lock and Caps Lock
        // count as modifiers. The chord therefore arrives only if it is grabbed for these lock
        // states too.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")}));
        EXPECT_TRUE(log.waitFor(A::openPalette, ++expected));
        // Pressing a lock key a second time switches it off again, so the next case starts without
        // locks.
        for (const QString &lock : c.locks)
            ASSERT_TRUE(xdotool({QStringLiteral("key"), lock}));
    }
}

TEST_F(X11HotKeys, TypingIntoQuillonsOwnWindowFiresNothing)
{
    struct KeyWindow : QRasterWindow
    {
        int keys = 0;
        void keyPressEvent(QKeyEvent *) override { ++keys; }
    } window;
    window.resize(200, 100);
    window.show();
    window.requestActivate();
    // xdotool types into the window that has the focus, so the keys may be sent only once this one
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    test::await(service.registerAll(log.handlersFor({A::openPalette, A::enhanceText})));

    // "p" and Shift+P reach the window; the enhance hot-key after them shows they were handled.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("p"), QStringLiteral("shift+p"), QStringLiteral("ctrl+shift+e")}));
    ASSERT_TRUE(log.waitFor(A::enhanceText, 1));
    EXPECT_EQ(log.presses[A::openPalette], 0);
    // At least two, not exactly two, because presses of modifier keys such as Shift also arrive as
    // key events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.keys >= 2; }));
}

TEST_F(X11HotKeys, HoldingTheChordDownIsOnePress)
{
    test::await(service.registerAll(log.handlersFor({A::openPalette, A::enhanceText})));

    // Held past the keyboard's repeat delay (660 ms on Xvfb), the key repeats; the handler
    // must see one press, or the palette would open and close while the keys are down.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift+p"), QStringLiteral("sleep"),
                         QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("ctrl+shift+p"),
                         QStringLiteral("key"), QStringLiteral("ctrl+shift+e")}));
    ASSERT_TRUE(log.waitFor(A::enhanceText, 1));
    // Of the 1.5 seconds the keys are down, about 840 ms lie past the repeat delay, and the count
    // must still be one.
    EXPECT_EQ(log.presses[A::openPalette], 1);

    // A second press after the release counts again.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")}));
    EXPECT_TRUE(log.waitFor(A::openPalette, 2));
}

TEST_F(X11HotKeys, AfterARebindTheOldChordDoesNothingAndTheNewOneWorks)
{
    test::await(service.registerAll(log.handlersFor({A::openPalette, A::enhanceText})));
    test::await(service.rebind(A::openPalette, ShortcutBinding(A::openPalette, keyK, QStringLiteral("K"), {M::control, M::alt})));

    // The enhance hot-key comes after the old chord, so its handler runs after the old chord's would have.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p"), QStringLiteral("ctrl+shift+e")}));
    ASSERT_TRUE(log.waitFor(A::enhanceText, 1));
    EXPECT_EQ(log.presses[A::openPalette], 0);
    // The old chord must be released on the server, not just ignored, so that other programs can
    // take it. For a Latin letter the keysym is its character code, hence the plain 'p'.
    EXPECT_TRUE(combinationIsFree(controlShift, 'p'));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    EXPECT_TRUE(log.waitFor(A::openPalette, 1));
}

TEST_F(X11HotKeys, AChordHeldByAnotherClientIsRefusedAndThePreviousChordsStillWork)
{
    struct Case
    {
        const char *name;
        bool numLockOnly;
    };
    // With the second case some lock states are still free, so part of the grab can succeed before
    // one state is refused. The service then has to give back the part it got.
    const Case cases[] = {{"held in every lock state", false}, {"held only with Num Lock on", true}};
    int expected = 0;
    test::await(service.registerAll(log.handlersFor({A::openPalette, A::enhanceText})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends the helper before the probe below, which would otherwise find
            // the helper's own grab instead of one left behind by the service.
            Grabber other(controlAlt, 'g', c.numLockOnly);
            ASSERT_TRUE(other.ready());

            EXPECT_THROW(test::await(service.rebind(A::openPalette, ShortcutBinding(A::openPalette, keyG, QStringLiteral("G"),
                                                                                   {M::control, M::alt}))),
                         ShortcutRegistrationException);
            EXPECT_EQ(service.bindings(), ShortcutBinding::defaults());

            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")}));
            // The running total shows that the default chord works again after each refused
            // rebind.
            EXPECT_TRUE(log.waitFor(A::openPalette, ++expected));
        }
        // Quillon kept none of the lock states it was granted before the refusal.
        EXPECT_TRUE(combinationIsFree(controlAlt, 'g'));
    }
}

TEST_F(X11HotKeys, WithoutAHandlerTheChordIsHeldButDoesNothing)
{
    test::await(service.registerAll(log.handlersFor({A::enhanceText})));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p"), QStringLiteral("ctrl+shift+e")}));
    ASSERT_TRUE(log.waitFor(A::enhanceText, 1));
    EXPECT_EQ(log.presses[A::openPalette], 0);
    // The probe is refused, so the chord is still held on the server although nothing handles it.
    EXPECT_FALSE(combinationIsFree(controlShift, 'p'));

    test::await(service.suspend());
    EXPECT_TRUE(combinationIsFree(controlShift, 'p'));
    EXPECT_TRUE(combinationIsFree(controlShift, 'e'));
}

// Prints how long a press takes to reach its handler; asserts only that every press arrives.
TEST_F(X11HotKeys, MeasuresPressToHandler)
{
    test::await(service.registerAll(log.handlersFor({A::openPalette})));

    // Through xdotool, process start included, for comparison.
    QElapsedTimer xdotoolTimer;
    xdotoolTimer.start();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")}));
    ASSERT_TRUE(log.waitFor(A::openPalette, 1));
    const qint64 xdotoolMs = xdotoolTimer.elapsed();

    // XTest from a second connection of this process, as a keyboard would press.
    xcb_connection_t *keyboard = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error has to be asked for.
    ASSERT_FALSE(xcb_connection_has_error(keyboard));
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(keyboard);
    // The lookup returns an allocated list that the caller frees, or null if no key produces the
    // keysym, in which case the code is 0. The first entry is used.
    const auto keycode = [&](xcb_keysym_t keysym) {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    };
    // The two modifiers come first so that they are down when p is pressed; the release loop goes
    // the other way.
    const xcb_keycode_t chord[] = {keycode(0xffe3), keycode(0xffe1), keycode('p')};
    const auto send = [&](std::uint8_t type, xcb_keycode_t code, std::uint32_t delayMs = 0) {
        xcb_test_fake_input(keyboard, type, code, delayMs, XCB_NONE, 0, 0, 0);
    };

    constexpr int rounds = 50;
    std::vector<double> latencies;
    // The xdotool run above was press 1, so the rounds wait for totals 2 to 51 and yield 50
    // samples.
    for (int round = 2; round <= rounds + 1; ++round) {
        // A press in the same millisecond as the last release is how X reports auto-repeat, so
        // the server waits 1 ms before each chord; the figures include that millisecond.
        const auto pressed = std::chrono::steady_clock::now();
        send(XCB_KEY_PRESS, chord[0], 1);
        send(XCB_KEY_PRESS, chord[1]);
        send(XCB_KEY_PRESS, chord[2]);
        // xcb buffers requests, so without the flush the presses could stay in this process while
        // waitFor runs into its timeout.
        xcb_flush(keyboard);
        ASSERT_TRUE(log.waitFor(A::openPalette, round));
        // Uses the time stamped inside the handler, so leaving the event loop afterwards is not
        // counted.
        latencies.push_back(std::chrono::duration<double, std::milli>(log.lastPress - pressed).count());
        for (const xcb_keycode_t code : {chord[2], chord[1], chord[0]})
            send(XCB_KEY_RELEASE, code);
        xcb_flush(keyboard);
    }
    xcb_key_symbols_free(symbols);
    xcb_disconnect(keyboard);

    // The percentiles are read by index from the sorted list: with 50 samples the median is entry
    // 25 and p90 is entry 45, counted from zero.
    std::sort(latencies.begin(), latencies.end());
    std::printf("hot-key press (incl. 1 ms XTest pause) to handler over %d XTest presses: median %.2f ms, p90 %.2f ms, max %.2f ms; "
                "one xdotool run incl. process start: %lld ms\n",
                rounds, latencies[rounds / 2], latencies[rounds * 9 / 10], latencies.back(), static_cast<long long>(xdotoolMs));
}
