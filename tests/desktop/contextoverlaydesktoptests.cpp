#include "../channels/printers.h"
#include "../host/hostcall.h"

#include "channels/channelmessenger.h"
#include "contextoverlayplugin.h"
#include "desktopportal.h"
#include "hostchannels.h"
#include "overlay/overlayplacement.h"
#include "launchatstartupplugin.h"
#include "platform/x11/x11desktop.h"
#include "platform/x11/xcbconnection.h"
#include "platform/xdgautostart.h"
#include "textinsertionplugin.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtMath>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>

using namespace quillon;
using namespace quillon::host;
using channels::EncodableValue;
using channels::MethodResult;

namespace {

QStringList args(std::initializer_list<const char *> parts)
{
    QStringList list;
    for (const char *part : parts)
        list << QString::fromUtf8(part);
    return list;
}

// Blocks until xdotool exits, without running this process's event loop, so the host sees the
// input at the next wait. A program that can't be started or crashes gives a negative code and so
// counts as false too.
bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

/// The applications' accessible text as the host reads it, with a record of what the overlay
/// asked them: an application answers on its main loop, and what it must do to answer grows with
/// what is asked.
class AskedAccessibleText final : public AccessibleText
{
public:
    explicit AskedAccessibleText(AccessibleText &real) : m_real(real) {}

    /// Written on the accessibility thread, read by the test.
    std::atomic<int> looks = 0;
    std::atomic<int> largestTextAsked = 0;
    std::atomic<int> wholeSelectionReads = 0;
    std::atomic<int> characterBoundsAsked = 0;

    std::optional<QString> focusedSelection(qint64 pid) override
    {
        ++wholeSelectionReads;
        return m_real.focusedSelection(pid);
    }

    std::shared_ptr<AccessibleElement> focusedElement(qint64 pid) override
    {
        ++looks;
        std::shared_ptr<AccessibleElement> element = m_real.focusedElement(pid);
        // The same element keeps its stand-in: the overlay tells a selection by its element.
        if (!m_last || m_last->real != element)
            m_last = element ? std::make_shared<Element>(element, *this) : nullptr;
        return m_last;
    }

    void queue(std::function<void()> work, QObject *receiver, std::function<void()> then) override
    {
        m_real.queue(std::move(work), receiver, std::move(then));
    }

private:
    class Element final : public AccessibleElement
    {
    public:
        Element(std::shared_ptr<AccessibleElement> element, AskedAccessibleText &asked) : real(std::move(element)), m_asked(asked) {}

        std::optional<TextRange> selection() override { return real->selection(); }
        std::optional<QString> text(TextRange range) override
        {
            m_asked.largestTextAsked = std::max(m_asked.largestTextAsked.load(), range.length());
            return real->text(range);
        }
        std::optional<QString> selectedText() override
        {
            ++m_asked.wholeSelectionReads;
            return real->selectedText();
        }
        std::optional<QRect> characterBounds(int offset) override
        {
            ++m_asked.characterBoundsAsked;
            return real->characterBounds(offset);
        }
        std::optional<QRect> extents() override { return real->extents(); }
        bool replaceSelection(const QString &text) override { return real->replaceSelection(text); }

        const std::shared_ptr<AccessibleElement> real;

    private:
        AskedAccessibleText &m_asked;
    };

    AccessibleText &m_real;
    /// Used on the accessibility thread only.
    std::shared_ptr<Element> m_last;
};

/// The host as the program builds it, on this test's private X server. This process plays
/// Quillon; the application's side of the overlay channel is played by the test, which calls the
/// host as the application will and records the host's calls back.
class ContextOverlayDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test's body, but TearDown still runs.
        ASSERT_TRUE(desktop.isConnected());
        ASSERT_TRUE(probe.isValid());
        app.setMethodCallHandler([this](const channels::MethodCall &call, channels::MethodReply reply) {
            appCalls << call.method;
            reply.success();
        });
    }

    // Ends the programs while the fixture's members still exist. A kill also ends a process that
    // is stopped by SIGSTOP, so a test that fails halfway leaves nothing behind.
    void TearDown() override
    {
        for (const auto &process : processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QProcess &start(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess &process = *processes.back();
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(10000)) << program.toStdString();
        return process;
    }

    MethodResult call(const QString &method, const EncodableValue &arguments = {})
    {
        return host::test::callHost(app, method, arguments);
    }

    std::optional<WindowInfo> waitForActiveClass(const QString &className)
    {
        std::optional<WindowInfo> active;
        // The outcome of the wait is dropped because a timeout leaves the last window seen in
        // active, perhaps another program's; the return checks the class again instead.
        [[maybe_unused]] const bool found = QTest::qWaitFor([&] {
            active = desktop.windows().activeWindow();
            return active && active->className == className;
        }, 15000);
        return active && active->className == className ? active : std::nullopt;
    }

    /// An xterm showing lines, in front.
    WindowInfo startTerminal(const char *lines, const QStringList &options = {})
    {
        // The options go first because xterm's -e takes the rest of the command line. The text is
        // printf's format inside single quotes, so callers write "\\n" for a line break and can't
        // use a single quote; the sleep keeps the window open after printing.
        start(QStringLiteral("xterm"), options + args({"-geometry", "80x10+100+100", "-e", "sh", "-c"})
                                            << QStringLiteral("printf '%1'; exec sleep 60").arg(QString::fromUtf8(lines)));
        // Options, when given, have to end with the window class: {"-class", "Bitwarden"} makes
        // this wait for "Bitwarden" rather than "XTerm".
        const auto terminal = waitForActiveClass(options.isEmpty() ? QStringLiteral("XTerm") : options.last());
        EXPECT_TRUE(terminal) << "xterm never became active";
        return terminal.value_or(WindowInfo{});
    }

    /// mousepad on a file holding text, in front.
    WindowInfo startMousepad(const QString &text)
    {
        // WritingReplacesAGtkEditorsSelectionThroughAccessibility reads this same path back after
        // saving, so the name has to match there.
        const QString path = directory.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        // Closing flushes the text to disk before mousepad opens the file.
        file.close();
        start(QStringLiteral("mousepad"), {path});
        const auto editor = waitForActiveClass(QStringLiteral("Mousepad"));
        EXPECT_TRUE(editor) << "mousepad never became active";
        return editor.value_or(WindowInfo{});
    }

    /// Where the X server has the button's window, when it is mapped and viewable.
    std::optional<QPoint> mappedButton()
    {
        const OverlayButton *button = plugin.overlayButton();
        // winId() would create a native window for a button that has none yet, so the handle is
        // checked first.
        if (!button || !button->handle())
            return std::nullopt;
        return mappedWindow(static_cast<xcb_window_t>(button->winId()));
    }

    // Asks the X server rather than Qt, so it tells what is really on screen, in the server's own
    // pixels. Viewable means that the window and its ancestors are mapped. A window that no longer
    // exists yields an error and no reply, which ends as an empty result.
    std::optional<QPoint> mappedWindow(xcb_window_t window)
    {
        xcb_connection_t *c = probe.get();
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return std::nullopt;
        const XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, probe.root(), 0, 0), nullptr));
        return origin ? std::optional(QPoint(origin->dst_x, origin->dst_y)) : std::nullopt;
    }

    /// Waits for the button to be mapped, and tells how long that took.
    std::optional<qint64> msUntilMapped(const QElapsedTimer &since, int timeoutMs = 5000)
    {
        if (!QTest::qWaitFor([&] { return mappedButton().has_value(); }, timeoutMs))
            return std::nullopt;
        // The number has a meaning only for a timer that was started. Callers that pass
        // QElapsedTimer() just test whether there is a value.
        return since.elapsed();
    }

    /// A triple click at (x, y) inside window: selects the line there.
    static bool tripleClick(quint32 window, int x, int y)
    {
        // The 80 ms between clicks keep them close enough to count as one triple click. The
        // coordinates are relative to the window, so its place on the screen doesn't matter.
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                        QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("--repeat"),
                        QStringLiteral("3"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    /// Quillon's palette comes up and takes the focus.
    void activatePalette(QRasterWindow &palette)
    {
        // The window belongs to this process, whose id the plugins were given as Quillon's own, so
        // any plain window can stand for the palette.
        palette.resize(400, 200);
        palette.show();
        palette.requestActivate();
        // A failed assertion leaves just this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto active = desktop.windows().activeWindow();
            return active && active->pid == QCoreApplication::applicationPid();
        }, 10000));
    }

    /// The rectangle of the last selected character.
    static std::optional<QRect> selectionEnd(AccessibleElement &element)
    {
        const std::optional<TextRange> range = element.selection();
        return range ? element.characterBounds(range->end - 1) : std::nullopt;
    }

    /// Waits a full poll and a bit, so that a button that would appear has appeared.
    void settle() { QTest::qWait(1200); }

    QPoint pointer() { return desktop.pointer().position(); }

    X11Desktop desktop;
    XcbConnection probe;
    XdgAutostart autostart = XdgAutostart::forCurrentUser();
    channels::ChannelMessenger messenger;
    TextInsertionPlugin textInsertion{{desktop.windows(), desktop.keys(), desktop.selections(), desktop.accessibility(),
                                       desktop.accessibleText(), desktop.processes()},
                                      QCoreApplication::applicationPid()};
    AskedAccessibleText asked{desktop.accessibleText()};
    ContextOverlayPlugin plugin{{desktop.windows(), desktop.keys(), desktop.selections(), asked,
                                 desktop.selectionWatch(), desktop.pointer(),
                                 desktop.workAreas()},
                                messenger.hostSide(), QCoreApplication::applicationPid()};
    LaunchAtStartupPlugin launch{autostart};
    HostChannels hostChannels{messenger.hostSide(), textInsertion, plugin, launch};
    channels::MethodChannel app{messenger.appSide(), HostChannels::contextOverlay};
    QStringList appCalls;
    QTemporaryDir directory;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(ContextOverlayDesktopTest, ADragInATerminalShowsTheButtonByThePointerOnceReleased)
{
    const WindowInfo terminal = startTerminal("kubectl get pods -A\\n");
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());

    // xterm's cells are 6x13 pixels with its default font: the drag covers "kubectl get".
    const QString id = QString::number(terminal.id);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("3"), QStringLiteral("8"),
                         QStringLiteral("mousedown"), QStringLiteral("1")}));
    // At 6 pixels a cell, x = 64 falls in the cell with index 10, the "t" of "get", and y = 8 is
    // in the first 13-pixel line. The stop at 40 makes it a drag with motion on the way.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("40"), QStringLiteral("8"),
                         QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("64"), QStringLiteral("8")}));
    // Runs the event loop with the mouse button still down, which gives the host the chance to
    // show the overlay too early.
    QTest::qWait(300);
    EXPECT_FALSE(mappedButton()) << "shown in the middle of the drag";

    ASSERT_TRUE(xdotool(args({"mouseup", "1"})));
    QElapsedTimer clock;
    // Starts after xdotool has exited, so the figure leaves out the time that program took.
    clock.start();
    const auto delay = msUntilMapped(clock);
    ASSERT_TRUE(delay) << "no button after the drag";
    std::printf("[measure] mouse released -> button mapped (xterm, PRIMARY change + debounce): %lld ms\n",
                static_cast<long long>(*delay));
    EXPECT_LT(*delay, 2000);

    // Compared as an optional, so a button that has vanished fails the check instead of being
    // dereferenced.
    EXPECT_EQ(mappedButton(), pointer() + QPoint(8, 8)) << "without accessibility the pointer places it";
    // xterm's cells are 6 pixels wide here; where a drag ends within a cell is xterm's business.
    const QString selected = call(QStringLiteral("readFocusedText")).value().toString();
    // Checks from both sides: "kubectl ge", "kubectl get" and "kubectl get " pass, while "kubectl"
    // is too short and text from elsewhere isn't a beginning of the line.
    EXPECT_TRUE(selected.startsWith(QStringLiteral("kubectl ge")) && QStringLiteral("kubectl get pods").startsWith(selected))
        << selected.toStdString();
}

TEST_F(ContextOverlayDesktopTest, ClickingTheButtonCallsTheApplicationAndLeavesTheEditorAsItWas)
{
    const QString text = QStringLiteral("Make this prompt sharper ✓");
    const WindowInfo editor = startMousepad(text);
    ASSERT_EQ(call(QStringLiteral("init"), EncodableValue(channels::EncodableMap{{QStringLiteral("enabled"), true}})),
              MethodResult::success());
    ASSERT_TRUE(xdotool(args({"key", "ctrl+a"})));
    QElapsedTimer clock;
    clock.start();
    const auto delay = msUntilMapped(clock);
    ASSERT_TRUE(delay) << "no button after Ctrl+A";
    std::printf("[measure] Ctrl+A -> button mapped (mousepad, PRIMARY change + debounce + AT-SPI): %lld ms\n",
                static_cast<long long>(*delay));

    // Just below and right of the selection's end as the editor reports it.
    const auto element = desktop.accessibleText().focusedElement(*editor.pid);
    ASSERT_TRUE(element);
    const auto bounds = selectionEnd(*element);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(mappedButton(), QPoint(bounds->x() + bounds->width() + 8, bounds->y() + bounds->height() + 8))
        << "selection at " << bounds->x() << "," << bounds->y() << " " << bounds->width() << "x" << bounds->height();

    const QPoint button = *mappedButton();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(button.x() + 16), QString::number(button.y() + 16),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return appCalls.contains(QStringLiteral("onOverlayClicked")); }, 5000));
    EXPECT_EQ(appCalls, QStringList{QStringLiteral("onOverlayClicked")});
    EXPECT_EQ(desktop.windows().activeWindow(), editor);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_EQ(element->selectedText(), text);
    EXPECT_EQ(call(QStringLiteral("readFocusedText")), MethodResult::success(text));

    const auto buttonWindow = static_cast<xcb_window_t>(plugin.overlayButton()->winId());
    ASSERT_EQ(call(QStringLiteral("stop")), MethodResult::success());
    EXPECT_FALSE(mappedWindow(buttonWindow));
    // A new selection after the stop shows nothing.
    ASSERT_TRUE(xdotool(args({"key", "End", "shift+Home"})));
    settle();
    EXPECT_EQ(plugin.overlayButton(), nullptr);
}

TEST_F(ContextOverlayDesktopTest, QuillonInFrontHidesTheButtonAndThePollBringsItBack)
{
    const WindowInfo editor = startMousepad(QStringLiteral("Explain monads simply"));
    // Selected before the start, so no change of selection arrives while the overlay is running
    // and the first button has to come from the poll.
    ASSERT_TRUE(xdotool(args({"key", "ctrl+a"})));
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mappedButton().has_value(); }, 5000)) << "the poll never found the selection";

    QRasterWindow palette;
    ASSERT_NO_FATAL_FAILURE(activatePalette(palette));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mappedButton(); }, 2000)) << "still shown over Quillon";

    // Back to the editor: its selection never changed hands, so only the poll can see it.
    palette.hide();
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QString::number(editor.id)}));
    ASSERT_TRUE(waitForActiveClass(QStringLiteral("Mousepad")));
    QElapsedTimer clock;
    // Counts from the moment the editor was seen active, not from the request to activate it.
    clock.start();
    const auto delay = msUntilMapped(clock);
    ASSERT_TRUE(delay) << "no button after returning to the editor";
    std::printf("[measure] editor active again -> button mapped (poll only): %lld ms\n", static_cast<long long>(*delay));
    // settle() reckons 1200 ms for a full poll and a bit, so this leaves room for one poll and the
    // work of showing the button.
    EXPECT_LT(*delay, 2000);
}

TEST_F(ContextOverlayDesktopTest, NoButtonForABlankSelection)
{
    const WindowInfo terminal = startTerminal("\\n\\n\\ngit status\\n");
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    // A triple click on the empty second line selects only its line break.
    ASSERT_TRUE(tripleClick(terminal.id, 30, 21));
    // That nothing appears can be shown only by waiting longer than a poll takes.
    settle();
    EXPECT_FALSE(mappedButton()) << "shown for \"" << QGuiApplication::clipboard()->text(QClipboard::Selection).toStdString() << "\"";

    // The same gesture on a line with text does show it.
    ASSERT_TRUE(tripleClick(terminal.id, 30, 47));
    EXPECT_TRUE(msUntilMapped(QElapsedTimer()));
    // A triple click takes the line break along, and the host hands the text over untrimmed.
    EXPECT_EQ(call(QStringLiteral("readFocusedText")), MethodResult::success(QStringLiteral("git status\n")));
}

TEST_F(ContextOverlayDesktopTest, NoButtonInAPasswordManager)
{
    // An ordinary xterm under another window class: the class is the one thing that sets it apart
    // from the terminals in the other tests.
    const WindowInfo vault = startTerminal("hunter2 correct horse\\n", args({"-class", "Bitwarden"}));
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    ASSERT_TRUE(tripleClick(vault.id, 30, 8));
    // Makes sure that the selection exists before the button's absence is checked; otherwise a
    // click that missed would pass the test.
    ASSERT_TRUE(QTest::qWaitFor([] {
        return QGuiApplication::clipboard()->text(QClipboard::Selection).startsWith(QStringLiteral("hunter2"));
    }, 5000));
    settle();
    EXPECT_FALSE(mappedButton());
    // The read succeeds with no value, so the application gets neither the text nor an error.
    EXPECT_EQ(call(QStringLiteral("readFocusedText")), MethodResult::success());
}

TEST_F(ContextOverlayDesktopTest, WritingReplacesAGtkEditorsSelectionThroughAccessibility)
{
    const QString path = directory.filePath(QStringLiteral("notes.txt"));
    const WindowInfo editor = startMousepad(QStringLiteral("rough draft"));
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    ASSERT_TRUE(xdotool(args({"key", "ctrl+a"})));
    ASSERT_TRUE(msUntilMapped(QElapsedTimer()));
    // Set before the write so that a write by way of the clipboard would leave a trace. The check
    // comes right after the call, with no wait for the text to be put back.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));

    const QString enhanced = QStringLiteral("A sharper prompt — with détails ✓");
    EXPECT_EQ(call(QStringLiteral("writeFocusedText"), channels::EncodableMap{{QStringLiteral("text"), enhanced}}),
              MethodResult::success(true));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
    EXPECT_EQ(desktop.windows().activeWindow(), editor);
    // The editor's text is compared through its file, so it has to save first. The whole file must
    // equal the new text, which also shows that "rough draft" was replaced and not added to.
    ASSERT_TRUE(xdotool(args({"key", "ctrl+s"})));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()) == enhanced;
    }, 10000));
}

TEST_F(ContextOverlayDesktopTest, WritingPastesIntoATerminalAndPutsTheClipboardBack)
{
    // The terminal prints a line to select, then writes whatever is typed or pasted to a file.
    const QString output = directory.filePath(QStringLiteral("terminal.txt"));
    // With -icanon the terminal hands input on at once; in line mode, pasted text without a line
    // break would wait in the buffer and never reach cat. With -echo the paste isn't printed on
    // the screen.
    start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("echo rough draft; stty -icanon -echo; exec cat > '%1'").arg(output)});
    const auto terminal = waitForActiveClass(QStringLiteral("XTerm"));
    ASSERT_TRUE(terminal);
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    ASSERT_TRUE(tripleClick(terminal->id, 30, 8));
    ASSERT_TRUE(msUntilMapped(QElapsedTimer()));
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));

    // As after the palette had the focus.
    QRasterWindow palette;
    // The palette is now the active window, so the write has to bring the terminal back to the
    // front before it pastes.
    ASSERT_NO_FATAL_FAILURE(activatePalette(palette));

    const QString enhanced = QStringLiteral("git log --oneline -n 5");
    EXPECT_EQ(call(QStringLiteral("writeFocusedText"), channels::EncodableMap{{QStringLiteral("text"), enhanced}}),
              MethodResult::success(true));
    EXPECT_EQ(desktop.windows().activeWindow().value_or(WindowInfo{}).id, terminal->id);
    // The file has to match exactly, so a text pasted twice or with a line break added fails.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QFile file(output);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()) == enhanced;
    }, 10000));
    // Waited for, since the old text may be put back after the call has already returned.
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() == QStringLiteral("the user's clipboard"); }, 3000));
}

TEST_F(ContextOverlayDesktopTest, TheButtonLandsNextToTheSelectionAtAnyScale)
{
    // Run once as it is and once with QT_SCALE_FACTOR=2, where Qt's logical pixels are half the
    // X server's while the editor and the accessibility bus still count device pixels.
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (const QByteArray factor = qgetenv("QT_SCALE_FACTOR"); !factor.isEmpty()) {
        ASSERT_EQ(scale, factor.toDouble());
    }
    const WindowInfo editor = startMousepad(QStringLiteral("Draft a polite reminder about the invoice"));
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    ASSERT_TRUE(xdotool(args({"key", "ctrl+a"})));
    ASSERT_TRUE(msUntilMapped(QElapsedTimer())) << "no button after Ctrl+A";

    const auto element = desktop.accessibleText().focusedElement(*editor.pid);
    ASSERT_TRUE(element);
    const auto bounds = selectionEnd(*element);
    ASSERT_TRUE(bounds);
    // Everything in device pixels: the gap scales with the display, and the selection's edges
    // may each round by one logical pixel on the way.
    const QPoint expected(bounds->x() + bounds->width() + qRound(overlayGap * scale),
                          bounds->y() + bounds->height() + qRound(overlayGap * scale));
    const QPoint off = mappedButton().value_or(QPoint(-10000, -10000)) - expected;
    const int rounding = qCeil(scale);
    EXPECT_TRUE(std::abs(off.x()) <= rounding && std::abs(off.y()) <= rounding)
        << "button at " << off.x() << "," << off.y() << " device pixels from just below-right of the selection at "
        << bounds->x() << "," << bounds->y() << " " << bounds->width() << "x" << bounds->height() << ", scale " << scale;
    const OverlayButton *button = plugin.overlayButton();
    EXPECT_EQ(button->width(), overlayButtonSize);
}

TEST_F(ContextOverlayDesktopTest, AHungApplicationInFrontLeavesQuillonResponsive)
{
    // A Qt editor on the accessibility bus, with its text selected; then it stops answering.
    const QString text = QStringLiteral("text in an application that hangs");
    // Built by hand because start() launches the program at once, and the environment has to be
    // set before that.
    processes.push_back(std::make_unique<QProcess>());
    QProcess &editor = *processes.back();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes Qt put the editor on the accessibility bus even though no screen reader is running.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    editor.setProcessEnvironment(environment);
    editor.start(QStringLiteral(QUILLON_TEST_EDITOR), {directory.filePath(QStringLiteral("editor.txt")), text});
    ASSERT_TRUE(editor.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto active = desktop.windows().activeWindow();
        return active && active->pid == editor.processId();
    }, 15000)) << "the editor never became active";
    // Proves that the editor does answer while it runs, so the silence later comes from the stop
    // alone.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto element = desktop.accessibleText().focusedElement(editor.processId());
        return element && element->selectedText() == text;
    }, 15000)) << "the editor's selection never showed on the accessibility bus";
    // A stopped process keeps its window and its connections, so it stays in front and calls to it
    // wait for an answer instead of failing at once.
    ASSERT_EQ(::kill(static_cast<pid_t>(editor.processId()), SIGSTOP), 0);

    // How long one look at it takes: what each poll used to hold the UI thread for.
    std::optional<QString> selected;
    bool looked = false;
    QObject receiver;
    QElapsedTimer clock;
    clock.start();
    AccessibleText &accessibleText = desktop.accessibleText();
    accessibleText.queue(
        [&accessibleText, &selected, pid = editor.processId()] {
            if (const auto element = accessibleText.focusedElement(pid))
                selected = element->selectedText();
        },
        &receiver, [&] { looked = true; });
    // selected is read only after the second callback has set looked, when the work is done. It
    // stays empty if no element is found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked; }, 30000));
    const qint64 oneLook = clock.elapsed();
    EXPECT_FALSE(selected) << "the stopped editor still answered";

    // The UI thread's event loop while the overlay polls the hung editor in front.
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    qint64 longestStall = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticks;
    ticks.setInterval(5);
    // A tick is due every 5 ms, and restart() gives the time since the last one. If something
    // holds the event loop for 300 ms, the next tick comes late and records a gap of about 300.
    ticks.callOnTimeout([&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    ticks.start();
    constexpr int pollingMs = 5000;
    // Has to be a wait that runs the event loop: both the ticks and the host's timers depend on
    // it.
    QTest::qWait(pollingMs);
    ticks.stop();
    // A ratio near 1 would mean that a poll holds the event loop for as long as a whole look
    // takes, one near 0 that it hardly holds it. The ratio is given as 0 when the look took under
    // a millisecond.
    std::printf("[measure] hung AT-SPI application in front, %d s of polling: longest UI stall %lld ms; "
                "one look at it %lld ms, which each poll stalled it for before (stall/look %.3f)\n",
                pollingMs / 1000, static_cast<long long>(longestStall), static_cast<long long>(oneLook),
                oneLook > 0 ? double(longestStall) / double(oneLook) : 0.0);
    EXPECT_FALSE(mappedButton()) << "a button for an application that does not answer";
    ::kill(static_cast<pid_t>(editor.processId()), SIGCONT);
}

TEST_F(ContextOverlayDesktopTest, AGtkEditorHoldingALongSelectionKeepsTakingKeystrokes)
{
    // About 150 KB in gedit, all of it selected, as when the user selected a long prompt: GTK
    // needs seconds to measure the whole selection, and answers nothing else meanwhile.
    QString text;
    for (int line = 0; text.size() < 150000; ++line)
        text += QStringLiteral("Line %1 of a long prompt that the user selected as a whole.\n").arg(line);
    // gedit keeps a file's last line break out of its text.
    text.chop(1);
    const QString path = directory.filePath(QStringLiteral("long.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    start(QStringLiteral("gedit"), {QStringLiteral("--standalone"), path});
    const auto editor = waitForActiveClass(QStringLiteral("Gedit"));
    ASSERT_TRUE(editor) << "gedit never became active";
    std::shared_ptr<AccessibleElement> element;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        element = desktop.accessibleText().focusedElement(*editor->pid);
        return element != nullptr;
    }, 15000)) << "gedit's text never showed on the accessibility bus";
    // Selected from the end, so that the cursor is at the selection's start.
    ASSERT_TRUE(xdotool(args({"key", "ctrl+End", "ctrl+shift+Home"})));
    const int length = int(text.size());
    int selectionStart = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return element->selection() == TextRange{0, length}; }, 10000));

    // Shift+Right takes one character off the selection's start; the editor has taken the key
    // once its selection says so.
    const auto keystroke = [&] {
        ++selectionStart;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(xdotool(args({"key", "shift+Right"})));
        EXPECT_TRUE(QTest::qWaitFor([&] { return element->selection() == TextRange{selectionStart, length}; }, 60000))
            << "the key never arrived";
        return clock.elapsed();
    };
    constexpr int keystrokes = 5;
    qint64 slowestAlone = 0;
    for (int i = 0; i < keystrokes; ++i)
        slowestAlone = std::max(slowestAlone, keystroke());

    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    ASSERT_TRUE(msUntilMapped(QElapsedTimer(), 10000)) << "no button for the long selection";
    qint64 slowestWatched = 0;
    for (int i = 0; i < keystrokes; ++i)
        slowestWatched = std::max(slowestWatched, keystroke());
    // A few polls over the selection as it now stands.
    const int looksAfterKeys = asked.looks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.looks >= looksAfterKeys + 4; }, 30000));

    std::printf("[measure] gedit, %lld characters selected, slowest Shift+Right: %lld ms alone, %lld ms with the "
                "overlay watching (ratio %.2f)\n",
                static_cast<long long>(text.size()), static_cast<long long>(slowestAlone),
                static_cast<long long>(slowestWatched),
                slowestAlone > 0 ? double(slowestWatched) / double(slowestAlone) : 0.0);
    // What the overlay asked costs the editor the same for any selection: its first characters,
    // the rectangle of its end (twice at most, for a line break), once per selection seen.
    EXPECT_EQ(asked.wholeSelectionReads, 0);
    EXPECT_LE(asked.largestTextAsked, 256);
    EXPECT_LE(asked.characterBoundsAsked, 2 * (keystrokes + 1));
    // A frozen editor (seconds per key) misses this by far; an editor at work never does.
    EXPECT_LT(slowestWatched, std::max(10 * slowestAlone, slowestAlone + 1000));
}

struct QtApplicationCase
{
    const char *name;
    QString program;
    QStringList arguments;
    QString className;
    /// What the user selects, and how: keys, or a triple click on the text's first line.
    QString keys;
    QString selected;
};

void PrintTo(const QtApplicationCase &c, std::ostream *out)
{
    *out << c.name;
}

class QtApplicationOverlayTest : public ContextOverlayDesktopTest, public ::testing::WithParamInterface<QtApplicationCase>
{
};

const QtApplicationCase qtApplicationCases[] = {
    {"Kate", QStringLiteral("kate"), {QStringLiteral("-n")}, QStringLiteral("kate"), QStringLiteral("ctrl+Home shift+End"),
     QStringLiteral("Explain monads simply")},
    {"Konsole", QStringLiteral("konsole"),
     {QStringLiteral("--separate"), QStringLiteral("--hide-menubar"), QStringLiteral("--hide-tabbar"), QStringLiteral("-e"),
      QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cat \"$0\"; exec sleep 60")},
     QStringLiteral("konsole"), QString(), QStringLiteral("Explain monads simply")},
};

TEST_P(QtApplicationOverlayTest, ASelectionShowsTheButtonNextToIt)
{
    // Qt marks the panes around its text view focused as well; the selection is in the view.
    const QtApplicationCase &c = GetParam();
    const QString path = directory.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Explain monads simply\nwith an example\n");
    file.close();
    // Qt applications join the accessibility bus only when asked to, and register with the bus's
    // registry, which a first look starts.
    [[maybe_unused]] const auto none = desktop.accessibleText().focusedElement(0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    start(c.program, QStringList(c.arguments) << path, environment);
    const auto window = waitForActiveClass(c.className);
    ASSERT_TRUE(window) << c.program.toStdString() << " never became active";
    std::shared_ptr<AccessibleElement> element;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        element = desktop.accessibleText().focusedElement(*window->pid);
        return element && element->text({0, 30}).value_or(QString()).startsWith(QStringLiteral("Explain"));
    }, 20000)) << "the text never showed on the accessibility bus";
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());

    if (!c.keys.isEmpty()) {
        ASSERT_TRUE(xdotool(QStringList{QStringLiteral("key")} << c.keys.split(QLatin1Char(' '))));
    } else {
        const auto view = element->extents();
        ASSERT_TRUE(view);
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(view->x() + 20), QString::number(view->y() + 8),
                             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    }
    ASSERT_TRUE(msUntilMapped(QElapsedTimer())) << "no button";
    EXPECT_EQ(call(QStringLiteral("readFocusedText")).value().toString().trimmed(), c.selected);
    EXPECT_EQ(desktop.windows().activeWindow(), window);
    // Next to the selection's end where the application reports it on screen; Konsole's
    // character rectangles are not in screen coordinates, which leaves the view's corner.
    const auto view = element->extents();
    ASSERT_TRUE(view);
    const auto end = selectionEnd(*element);
    const QPoint corner(overlayButtonSize + overlayGap - 1, overlayButtonSize + overlayGap - 1);
    EXPECT_EQ(mappedButton(), end && view->intersects(*end) ? end->bottomRight() + QPoint(overlayGap + 1, overlayGap + 1)
                                                            : view->bottomRight() - corner);
}

INSTANTIATE_TEST_SUITE_P(QtApplications, QtApplicationOverlayTest, ::testing::ValuesIn(qtApplicationCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(ContextOverlayDesktopTest, AKeyboardSelectionPlacesTheButtonOnceClearOfTheTrayAndThePointer)
{
    // A tray in the bottom-right corner that reserves no strip of the screen, so the work area
    // reaches under it; the user's pointer rests on it.
    start(QStringLiteral("trayer"), args({"--edge", "bottom", "--align", "right", "--SetDockType", "true", "--SetPartialStrut",
                                          "false", "--widthtype", "pixel", "--width", "100", "--height", "30"}));
    QRect tray;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<QRect> panels = desktop.workAreas().panels();
        tray = panels.value(0);
        return !panels.isEmpty();
    }, 10000)) << "no tray";
    // An editor without accessibility: only PRIMARY tells of its selection, and nothing of where.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    start(QStringLiteral("mousepad"), {directory.filePath(QStringLiteral("notes.txt"))}, environment);
    ASSERT_TRUE(waitForActiveClass(QStringLiteral("Mousepad")));
    ASSERT_TRUE(xdotool(args({"type", "Make this prompt sharper"})));
    const QPoint onTheTray = tray.bottomRight() - QPoint(10, 8);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(onTheTray.x()), QString::number(onTheTray.y())}));
    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());

    ASSERT_TRUE(xdotool(args({"key", "ctrl+a"})));
    ASSERT_TRUE(msUntilMapped(QElapsedTimer())) << "no button for the selection";
    const QPoint placed = *mappedButton();
    const QRect button(placed, QSize(overlayButtonSize, overlayButtonSize));
    EXPECT_FALSE(button.intersects(tray)) << "over the tray at " << placed.x() << "," << placed.y();
    EXPECT_FALSE(button.contains(onTheTray)) << "under the pointer";

    // The pointer goes elsewhere while the selection stays: a few polls later, so does the button.
    ASSERT_TRUE(xdotool(args({"mousemove", "400", "300"})));
    const int looks = asked.looks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.looks >= looks + 3; }, 10000));
    EXPECT_EQ(mappedButton(), placed) << "the button followed the pointer";
}

TEST_F(ContextOverlayDesktopTest, NoButtonInQuillonsFileDialogShownByTheDesktopPortal)
{
    // Quillon's window asks the desktop portal for a file to export to; GTK's dialog comes up for
    // it, in the portal's process, with the file name selected.
    QRasterWindow quillon;
    ASSERT_NO_FATAL_FAILURE(activatePalette(quillon));
    quillon::test::DesktopPortal portal(directory.path());
    ASSERT_TRUE(portal.isReady());
    const QStringList saveFile{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                               QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("--object-path"),
                               QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("--method"),
                               QStringLiteral("org.freedesktop.portal.FileChooser.SaveFile"),
                               QStringLiteral("x11:%1").arg(quillon.winId(), 0, 16), QStringLiteral("Export prompts"),
                               QStringLiteral("{'current_name': <'prompts.md'>}")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return QProcess::execute(QStringLiteral("gdbus"), saveFile) == 0; }, 15000))
        << "no desktop portal";
    std::optional<WindowInfo> dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = desktop.windows().activeWindow();
        return dialog && dialog->pid != QCoreApplication::applicationPid();
    }, 15000)) << "no file dialog";
    EXPECT_EQ(dialog->dialogForPid, QCoreApplication::applicationPid());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto element = desktop.accessibleText().focusedElement(*dialog->pid);
        return element && element->selectedText() == QStringLiteral("prompts");
    }, 15000)) << "the file name is not selected";

    ASSERT_EQ(call(QStringLiteral("start")), MethodResult::success());
    settle();
    EXPECT_FALSE(mappedButton()) << "a button over Quillon's own dialog";
}
