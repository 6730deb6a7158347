// What the palette and the enhance hot-key take from the application in front, on a private X
// server with the whole program running: the selected text, and never a key where a key would
// do something else than copy.
#include "appmain.h"
#include "core/services/textinsertionservice.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/appshell.h"
#include "wholeprogram.h"
#include "presentation/window/windowservice.h"

#include "await.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace quillon;
using namespace quillon::host;

namespace {

const QString paletteHotkey = QStringLiteral("ctrl+shift+p");
const QString enhanceHotkey = QStringLiteral("ctrl+shift+e");
const QString terminalLine = QStringLiteral("kubectl get pods -A");

class CaptureDesktopTest : public test::WholeProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf")));
        QObject::connect(&shell().windowService(), &WindowService::shown, &shell().windowService(),
                         [this](const std::optional<QString> &selection) { shownWith = selection; });
    }

    /// The key recorder standing in for the application named wmClass ("Navigator:firefox").
    std::optional<WindowInfo> startRecorder(const QString &wmClass, const QStringList &options = {})
    {
        return startInFront(QStringLiteral(QUILLON_TEST_KEYRECORDER),
                            QStringList{recorderLog, QStringLiteral("--class"), wmClass} + options);
    }

    /// The keys the recorder received, as Qt spells them.
    QStringList recordedKeys() const
    {
        QFile log(recorderLog);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                             : QStringList();
    }

    /// Presses of C, with whatever modifiers: a copy, an interrupt, a C-c prefix, an inspector.
    QStringList recordedCKeys() const
    {
        static const QRegularExpression cKey(QStringLiteral("(^|\\+)C$"));
        return recordedKeys().filter(cKey);
    }

    /// The user's hot-key; returns what the palette was shown with.
    std::optional<QString> openPalette()
    {
        shownWith.reset();
        QElapsedTimer clock;
        clock.start();
        key(paletteHotkey);
        [[maybe_unused]] const bool shown = QTest::qWaitFor([&] { return shownWith.has_value(); }, 10000);
        EXPECT_TRUE(shownWith.has_value()) << "the palette never came up";
        std::printf("[measure] palette hot-key (incl. xdotool) -> shown with %s: %lld ms\n",
                    shownWith.value_or(std::nullopt) ? "a selection" : "none", static_cast<long long>(clock.elapsed()));
        return shownWith.value_or(std::nullopt);
    }

    /// The enhance hot-key; true when the dialog opened (with the text in enhancementText()),
    /// false when the palette offered the manual entry instead.
    bool pressEnhance()
    {
        key(enhanceHotkey);
        [[maybe_unused]] const bool settled = QTest::qWaitFor([&] {
            return palette().isOpen(PaletteController::Dialog::enhancement) || palette().isManualEnhanceRowShown();
        }, 10000);
        EXPECT_TRUE(settled) << "the enhance hot-key opened nothing";
        return palette().isOpen(PaletteController::Dialog::enhancement);
    }

    /// Selects xterm's first line with a triple click, as a user does; xterm then holds PRIMARY.
    void selectFirstLine(const WindowInfo &terminal)
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(terminal.id), QStringLiteral("30"),
                 QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    static std::function<bool(const WindowInfo &)> byClass(const QString &className)
    {
        return [className](const WindowInfo &window) { return window.className == className; };
    }

    /// What the job running in the terminal received, one line each: "ready", "SIGINT", the bytes of a read.
    QStringList jobEvents() const
    {
        QFile log(jobLog);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                             : QStringList();
    }

    /// Hides the palette and types key in the terminal: what Quillon sent it has arrived once
    /// that key has.
    void typeIntoTheTerminalAfterThePalette(const WindowInfo &terminal, const QString &typed)
    {
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->window().isVisible(); }, 5000)) << "the palette stayed up";
        ASSERT_TRUE(waitForActivePid(*terminal.pid)) << "the terminal did not get the keyboard back";
        key(typed);
        const QString read = QStringLiteral("b'%1'").arg(typed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return jobEvents().contains(read); }, 5000)) << jobEvents().join(u' ').toStdString();
    }

    /// A job running in the terminal program (its window's class className) records every
    /// signal and byte: opening the palette over it, with nothing selected and with a line
    /// selected there, sends it none and leaves the user's clipboard alone, and the selection
    /// is still taken.
    void expectNoKeyReachesAJobIn(const QString &program, const QString &className)
    {
        const QString usersClipboard = QStringLiteral("copied by the user earlier");
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        xclip.write(usersClipboard.toUtf8());
        xclip.closeWriteChannel();
        ASSERT_TRUE(xclip.waitForFinished(10000));
        const auto terminal = startInFront(program, {QStringLiteral("-e"), QStringLiteral("python3"),
                                                     QStringLiteral(QUILLON_TEST_TTYRECORDER), jobLog, terminalLine},
                                           byClass(className));
        ASSERT_TRUE(terminal);
        ASSERT_TRUE(QTest::qWaitFor([&] { return jobEvents().contains(QStringLiteral("ready")); }, 10000));
        const auto events = [&] { return jobEvents().join(u' ').toStdString(); };

        EXPECT_EQ(openPalette(), std::nullopt);
        ASSERT_NO_FATAL_FAILURE(typeIntoTheTerminalAfterThePalette(*terminal, QStringLiteral("x")));
        EXPECT_FALSE(pressEnhance()) << "enhancing " << palette().enhancementText().toStdString();
        ASSERT_NO_FATAL_FAILURE(typeIntoTheTerminalAfterThePalette(*terminal, QStringLiteral("y")));
        EXPECT_EQ(events(), "ready b'x' b'y'");
        EXPECT_EQ(host.desktop().selections().clipboardText().toStdString(), usersClipboard.toStdString());

        // A triple click selects a line (the job filled the terminal with it), as a user does.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(terminal->id), QStringLiteral("40"),
                 QStringLiteral("150"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().selections().primaryOwnedBy(terminal->id); }, 10000));
        EXPECT_EQ(openPalette().value_or(QString()).trimmed(), terminalLine);
        ASSERT_NO_FATAL_FAILURE(typeIntoTheTerminalAfterThePalette(*terminal, QStringLiteral("z")));
        EXPECT_EQ(events(), "ready b'x' b'y' b'z'");
        EXPECT_EQ(host.desktop().selections().clipboardText().toStdString(), usersClipboard.toStdString());
    }

    std::optional<std::optional<QString>> shownWith;

    QTemporaryDir directory;
    const QString recorderLog = directory.filePath(QStringLiteral("keys.txt"));
    const QString jobLog = directory.filePath(QStringLiteral("job.txt"));
};

} // namespace

TEST_F(CaptureDesktopTest, NoKeyReachesAJobRunningInKonsole)
{
    // Konsole passes Ctrl+Shift+C on as ^C when nothing is selected.
    expectNoKeyReachesAJobIn(QStringLiteral("konsole"), QStringLiteral("konsole"));
}

TEST_F(CaptureDesktopTest, NoKeyReachesAJobRunningInLXTerminal)
{
    // LXTerminal empties the clipboard on Ctrl+Shift+C when nothing is selected.
    expectNoKeyReachesAJobIn(QStringLiteral("lxterminal"), QStringLiteral("Lxterminal"));
}

TEST_F(CaptureDesktopTest, NoCopyKeyReachesATerminalQuillonDoesNotKnow)
{
    // Known only by the pseudo-terminal it holds, like an IDE with its terminal pane open.
    ASSERT_TRUE(startRecorder(QStringLiteral("coolterm:CoolTerm"), {QStringLiteral("--pty")}));
    EXPECT_EQ(openPalette(), std::nullopt);
    EXPECT_FALSE(pressEnhance());
    EXPECT_EQ(recordedCKeys(), QStringList()) << recordedKeys().join(u' ').toStdString();
}

TEST_F(CaptureDesktopTest, AnOrdinaryApplicationGetsTheCopyKeyFromTheEnhanceHotkeyOnly)
{
    // The other side of the cases above: the recorder does see a copy where Ctrl+C means copy,
    // when the selection is the point. Opening the palette never sends a key.
    ASSERT_TRUE(startRecorder(QStringLiteral("notes:Notes")));
    EXPECT_EQ(openPalette(), std::nullopt);
    EXPECT_EQ(recordedCKeys(), QStringList()) << recordedKeys().join(u' ').toStdString();
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 5000));
    ASSERT_TRUE(waitForActivePid(clients.back()->processId()));
    EXPECT_FALSE(pressEnhance());
    EXPECT_EQ(recordedCKeys(), QStringList{QStringLiteral("Ctrl+C")}) << recordedKeys().join(u' ').toStdString();
}

TEST_F(CaptureDesktopTest, NoCopyGoesOutWhileTheHotkeysModifiersStayDown)
{
    // Ctrl+C sent now would arrive as Ctrl+Shift+C, a browser's inspector.
    ASSERT_TRUE(startRecorder(QStringLiteral("Navigator:firefox")));
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift+p")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("p")});
    shownWith.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownWith.has_value(); }, 10000)) << "the palette never came up";
    EXPECT_EQ(*shownWith, std::nullopt);
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+shift")});
    // Nothing is left pending to go out once the keys are up: the palette has shown already.
    QTest::qWait(300);
    EXPECT_EQ(recordedCKeys(), QStringList()) << recordedKeys().join(u' ').toStdString();
}

TEST_F(CaptureDesktopTest, ThePaletteOpensOnAnEditorsSelection)
{
    const QString selected = QStringLiteral("Draft: explain monads to a five-year-old");
    const auto editor = startInFront(QStringLiteral(QUILLON_TEST_EDITOR), {directory.filePath(QStringLiteral("editor.txt")), selected});
    ASSERT_TRUE(editor);
    // Selected as a user does it, which the editor announces on PRIMARY.
    key(QStringLiteral("ctrl+a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().selections().primaryOwnedBy(editor->id); }, 10000));
    EXPECT_EQ(openPalette(), selected);
    EXPECT_EQ(palette().selectedText(), selected);
}

TEST_F(CaptureDesktopTest, ThePaletteOpensOnAGtkEditorsSelection)
{
    const QString file = directory.filePath(QStringLiteral("notes.txt"));
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Make this prompt sharper ✓");
    notes.close();
    ASSERT_TRUE(startInFront(QStringLiteral("mousepad"), {file}, byClass(QStringLiteral("Mousepad"))));
    key(QStringLiteral("ctrl+a"));
    EXPECT_EQ(openPalette(), QStringLiteral("Make this prompt sharper ✓"));
}

TEST_F(CaptureDesktopTest, ThePaletteOpensOnATerminalsSelection)
{
    const auto terminal = startInFront(QStringLiteral("xterm"),
                                       {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("echo kubectl get pods -A; exec sleep 60")},
                                       byClass(QStringLiteral("XTerm")));
    ASSERT_TRUE(terminal);
    selectFirstLine(*terminal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().selections().primaryOwnedBy(terminal->id); }, 10000));
    EXPECT_EQ(openPalette(), QStringLiteral("kubectl get pods -A\n"));
}

TEST_F(CaptureDesktopTest, ATerminalsSelectionIsNeverTextItDidNotSelect)
{
    const auto terminal = startInFront(QStringLiteral("xterm"),
                                       {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("echo kubectl get pods -A; exec sleep 60")},
                                       byClass(QStringLiteral("XTerm")));
    ASSERT_TRUE(terminal);
    selectFirstLine(*terminal);
    ASSERT_TRUE(QTest::qWaitFor([] { return overlayButton() != nullptr; }, 10000)) << "no button for xterm's selection";

    // Quillon pastes into the terminal (Shift+Insert, so Quillon holds PRIMARY afterwards).
    TextInsertionService &insertion = app->container().textInsertion();
    test::await(insertion.savePreviousApp());
    ASSERT_TRUE(test::await(insertion.insertText(QStringLiteral("echo pasted by quillon"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().selections().ownsPrimary(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([] { return overlayButton() == nullptr; }, 5000))
        << "the button stayed up for Quillon's own paste";
    EXPECT_FALSE(pressEnhance()) << "enhancing " << palette().enhancementText().toStdString();
}

TEST_F(CaptureDesktopTest, AnotherApplicationsSelectionIsNotTheTerminals)
{
    // Selected earlier in a browser: the browser holds PRIMARY.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary")});
    xclip.write("text selected earlier in a browser");
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(10000));
    ASSERT_TRUE(startInFront(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("60")},
                             byClass(QStringLiteral("XTerm"))));

    EXPECT_FALSE(pressEnhance()) << "enhancing " << palette().enhancementText().toStdString();
}
