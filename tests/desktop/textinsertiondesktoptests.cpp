#include "../channels/printers.h"
#include "await.h"

#include "channels/channelmessenger.h"
#include "contextoverlayplugin.h"
#include "core/services/clipboardservice.h"
#include "core/services/launchatstartup.h"
#include "core/services/launchatstartupnotifier.h"
#include "core/services/textinsertionservice.h"
#include "hostchannels.h"
#include "launchatstartupplugin.h"
#include "platform/x11/x11desktop.h"
#include "platform/xdgautostart.h"
#include "textinsertionplugin.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace quillon;
using namespace quillon::host;

namespace {

/// The host as the program builds it, on this test's private X server, with the application's
/// clients on the other end of the channels. This process plays Quillon: its own window is the
/// palette that comes up over the user's application.
class TextInsertionDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(desktop.isConnected()); }

    void TearDown() override
    {
        for (const auto &process : processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QProcess &start(const QString &program, const QStringList &arguments)
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess &process = *processes.back();
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(10000)) << program.toStdString();
        return process;
    }

    /// Waits until the window manager names a window matching which as the active one.
    std::optional<WindowInfo> waitForActive(const std::function<bool(const WindowInfo &)> &which)
    {
        std::optional<WindowInfo> active;
        [[maybe_unused]] const bool found = QTest::qWaitFor([&] {
            active = desktop.windows().activeWindow();
            return active && which(*active);
        }, 15000);
        return active && which(*active) ? active : std::nullopt;
    }

    static std::function<bool(const WindowInfo &)> byPid(qint64 pid)
    {
        return [pid](const WindowInfo &window) { return window.pid == pid; };
    }
    static std::function<bool(const WindowInfo &)> byClass(const QString &className)
    {
        return [className](const WindowInfo &window) { return window.className == className; };
    }

    /// The palette comes up and takes the focus, as it does after the hot-key. Mapped afresh each
    /// time: the window manager may refuse to raise an already mapped window over the user's.
    void showPalette()
    {
        palette.hide();
        palette.resize(400, 200);
        palette.show();
        palette.requestActivate();
        ASSERT_TRUE(waitForActive(byPid(QCoreApplication::applicationPid()))) << "the palette never became active";
        // Qt repeats an activation asked for before the window was mapped once the mapping
        // arrives; let that land before the test hands the focus elsewhere.
        QTest::qWait(100);
    }

    QString waitForFileText(const QString &path, const QString &expected)
    {
        QString text;
        [[maybe_unused]] const bool landed = QTest::qWaitFor([&] {
            QFile file(path);
            text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            return text == expected;
        }, 10000);
        return text;
    }

    /// insertText into the remembered application; prints how long the text took to land.
    void insertAndExpectLanded(const QString &text, const QString &outputPath, const char *target)
    {
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(test::await(service.insertText(text)));
        const qint64 posted = clock.elapsed();
        EXPECT_EQ(waitForFileText(outputPath, text), text);
        std::printf("[measure] %s: insertText %lld ms (incl. 150 ms settle), paste posted -> text landed %lld ms\n",
                    target, static_cast<long long>(posted), static_cast<long long>(clock.elapsed() - posted));
    }

    X11Desktop desktop;
    XdgAutostart autostart = XdgAutostart::forCurrentUser();
    TextInsertionPlugin plugin{{desktop.windows(), desktop.keys(), desktop.selections(), desktop.accessibility(),
                                desktop.accessibleText(), desktop.processes()},
                               QCoreApplication::applicationPid()};
    LaunchAtStartupPlugin launchPlugin{autostart};
    channels::ChannelMessenger messenger;
    ContextOverlayPlugin overlayPlugin{{desktop.windows(), desktop.keys(), desktop.selections(), 
                                        desktop.accessibleText(), desktop.selectionWatch(), desktop.pointer(),
                                        desktop.workAreas()},
                                       messenger.hostSide(), QCoreApplication::applicationPid()};
    HostChannels hostChannels{messenger.hostSide(), plugin, overlayPlugin, launchPlugin};
    ClipboardService clipboard;
    TextInsertionService service{messenger.appSide(), clipboard};
    QRasterWindow palette;
    QTemporaryDir directory;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(TextInsertionDesktopTest, APromptLandsInTheEditorThatWasActiveBefore)
{
    const QString output = directory.filePath(QStringLiteral("editor.txt"));
    const QProcess &editor = start(QStringLiteral(QUILLON_TEST_EDITOR), {output});
    const auto editorWindow = waitForActive(byPid(editor.processId()));
    ASSERT_TRUE(editorWindow) << "the editor never became active";

    test::await(service.savePreviousApp());
    showPalette();

    // Activation on its own, to measure it; then the palette takes the focus back.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(test::await(service.activatePreviousApp()));
    std::printf("[measure] activatePreviousApp answered true after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(desktop.windows().activeWindow(), editorWindow);
    showPalette();

    insertAndExpectLanded(QStringLiteral("Summarise the thread below — três points ✓\nKeep it short."), output, "editor");
}

TEST_F(TextInsertionDesktopTest, APromptLandsInAGtkEditor)
{
    // GTK asks for the clipboard in its own formats; mousepad's text is read back by saving it.
    const QString file = directory.filePath(QStringLiteral("notes.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    start(QStringLiteral("mousepad"), {file});
    const auto mousepad = waitForActive(byClass(QStringLiteral("Mousepad")));
    ASSERT_TRUE(mousepad) << "mousepad never became active";

    test::await(service.savePreviousApp());
    showPalette();
    const QString prompt = QStringLiteral("Rewrite this as a haiku — ünïcödé ✓");
    ASSERT_TRUE(test::await(service.insertText(prompt)));
    // Saved only once the text is in: mousepad marks a changed document with "*" in its title.
    const auto title = [&] {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(mousepad->id)});
        xdotool.waitForFinished(5000);
        return QString::fromUtf8(xdotool.readAllStandardOutput());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return title().startsWith(u'*'); }, 10000)) << title().toStdString();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")}), 0);
    EXPECT_EQ(waitForFileText(file, prompt), prompt);
}

TEST_F(TextInsertionDesktopTest, APromptLandsInATerminal)
{
    // Canonical mode off, so that cat writes each pasted character as it arrives.
    const QString output = directory.filePath(QStringLiteral("terminal.txt"));
    start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("stty -icanon -echo; exec cat > '%1'").arg(output)});
    ASSERT_TRUE(waitForActive(byClass(QStringLiteral("XTerm")))) << "xterm never became active";

    test::await(service.savePreviousApp());
    showPalette();
    insertAndExpectLanded(QStringLiteral("git log --oneline -n 5 | grep 'fix'"), output, "xterm");
}

TEST_F(TextInsertionDesktopTest, ThePasteWaitsUntilTheUserLetsGoOfShift)
{
    // Ctrl+Shift+V does not paste in the editor: a paste sent while the hot-key's Shift is still
    // down would be lost.
    const QString output = directory.filePath(QStringLiteral("editor.txt"));
    const QProcess &editor = start(QStringLiteral(QUILLON_TEST_EDITOR), {output});
    ASSERT_TRUE(waitForActive(byPid(editor.processId())));
    test::await(service.savePreviousApp());
    showPalette();

    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}), 0);
    QTimer::singleShot(600, [] { QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")}); });
    insertAndExpectLanded(QStringLiteral("pasted after the release"), output, "editor, Shift held 600 ms");
}

TEST_F(TextInsertionDesktopTest, ACopyTakesTheEditorsSelection)
{
    // The palette's selection capture: back to the editor, Ctrl+C, and the clipboard changes.
    const QString selected = QStringLiteral("Draft: explain monads to a five-year-old");
    const QProcess &editor = start(QStringLiteral(QUILLON_TEST_EDITOR),
                                   {directory.filePath(QStringLiteral("editor.txt")), selected});
    ASSERT_TRUE(waitForActive(byPid(editor.processId())));
    test::await(service.savePreviousApp());
    showPalette();
    clipboard.copyToClipboard(QStringLiteral("older clipboard text"));

    ASSERT_TRUE(test::await(service.activatePreviousApp()));
    EXPECT_TRUE(test::await(service.simulateCopy()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard.getFromClipboard() == selected; }, 10000))
        << clipboard.getFromClipboard().value_or(QString()).toStdString();
}

TEST_F(TextInsertionDesktopTest, QuillonsOwnWindowIsNeverRemembered)
{
    EXPECT_FALSE(test::await(service.activatePreviousApp())) << "nothing was saved yet";

    showPalette();
    test::await(service.savePreviousApp());
    EXPECT_EQ(plugin.previousApp(), std::nullopt);
    EXPECT_FALSE(test::await(service.activatePreviousApp()));

    const QString output = directory.filePath(QStringLiteral("editor.txt"));
    const QProcess &editor = start(QStringLiteral(QUILLON_TEST_EDITOR), {output});
    ASSERT_TRUE(waitForActive(byPid(editor.processId())));
    test::await(service.savePreviousApp());
    showPalette();
    test::await(service.savePreviousApp()); // the palette is in front now
    ASSERT_TRUE(plugin.previousApp());
    EXPECT_EQ(plugin.previousApp()->pid, editor.processId());
}

TEST_F(TextInsertionDesktopTest, ATerminalsSelectionIsReadFromPrimary)
{
    start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("echo kubectl get pods -A; exec sleep 60")});
    const auto terminal = waitForActive(byClass(QStringLiteral("XTerm")));
    ASSERT_TRUE(terminal);
    test::await(service.savePreviousApp());

    // The user selects the first line with a triple click, which takes its line feed too; xterm
    // then owns PRIMARY.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(terminal->id),
                                 QStringLiteral("30"), QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("--repeat"),
                                 QStringLiteral("3"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->text(QClipboard::Selection).isEmpty(); }, 10000));
    showPalette();
    EXPECT_EQ(test::await(service.getSelectedTextFromTerminal()), QStringLiteral("kubectl get pods -A\n"));
}

TEST_F(TextInsertionDesktopTest, AGtkEditorsSelectionIsReadThroughAccessibility)
{
    // Not PRIMARY: another client owns that, and the editor's own selection must win.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary")});
    xclip.write("someone else's selection");
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(10000));

    const QString file = directory.filePath(QStringLiteral("notes.txt"));
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Make this prompt sharper ✓");
    notes.close();
    start(QStringLiteral("mousepad"), {file});
    ASSERT_TRUE(waitForActive(byClass(QStringLiteral("Mousepad"))));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")}), 0);
    // As the enhance hot-key does it: while the editor is still in front (its text view keeps
    // the focused state only as long as its window is active).
    test::await(service.savePreviousApp());

    std::optional<QString> selected;
    QElapsedTimer clock;
    // The key press reaches mousepad's accessible text a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        clock.start();
        selected = test::await(service.getSelectedTextFromTerminal());
        return selected == QStringLiteral("Make this prompt sharper ✓");
    }, 10000)) << selected.value_or(QStringLiteral("(none)")).toStdString();
    std::printf("[measure] getSelectedTextFromTerminal through AT-SPI (mousepad): %lld ms\n",
                static_cast<long long>(clock.elapsed()));
}

TEST_F(TextInsertionDesktopTest, LaunchAtLoginWritesAndRemovesTheSessionsEntry)
{
    LaunchAtStartup launchAtStartup(messenger.appSide());
    LaunchAtStartupNotifier notifier(nullptr, launchAtStartup);
    const auto dexWouldRun = [] {
        QProcess dex;
        dex.start(QStringLiteral("dex"), {QStringLiteral("-a"), QStringLiteral("-d"), QStringLiteral("-e"), QStringLiteral("Openbox")});
        dex.waitForFinished(10000);
        return QString::fromUtf8(dex.readAllStandardOutput());
    };

    test::await(notifier.setEnabled(true));
    EXPECT_TRUE(QFile::exists(autostart.userEntryPath()));
    EXPECT_TRUE(dexWouldRun().contains(QCoreApplication::applicationFilePath())) << dexWouldRun().toStdString();
    EXPECT_TRUE(test::await(launchAtStartup.isEnabled()));

    test::await(notifier.setEnabled(false));
    EXPECT_FALSE(QFile::exists(autostart.userEntryPath()));
    EXPECT_FALSE(dexWouldRun().contains(QCoreApplication::applicationFilePath())) << dexWouldRun().toStdString();
}
