// What becomes of the keys the user types right after the palette's or the enhance hot-key, on a
// private X server with the whole program running and a real GTK editor in front: an
// application slow to give its selection (a large one, or one that hangs) must not get them.
#include "presentation/palette/palettecontroller.h"
#include "presentation/startup/appshell.h"
#include "presentation/window/windowservice.h"
#include "wholeprogram.h"

#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace quillon;
using namespace quillon::host;

namespace {

const QString typed = QStringLiteral("release notes");

class KeyboardDesktopTest : public test::WholeProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        QObject::connect(&shell().windowService(), &WindowService::shown, &shell().windowService(),
                         [this](const std::optional<QString> &) { captured = true; });
    }

    /// mousepad on a file of that text, all of it selected.
    std::optional<WindowInfo> startMousepad(const QByteArray &text)
    {
        QFile file(documentPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const auto editor = startInFront(QStringLiteral("mousepad"), {documentPath},
                                         [](const WindowInfo &window) { return window.className == QStringLiteral("Mousepad"); });
        if (!editor)
            return std::nullopt;
        key(QStringLiteral("ctrl+a"));
        // The editor announces its selection on PRIMARY once the key is handled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.desktop().selections().primaryOwnedBy(editor->id); }, 10000));
        return editor;
    }

    /// The hot-key, and at once a select-all and a search, as a quick user types them: a key
    /// every 20 ms. Quillon runs meanwhile, as it does for the user.
    void pressHotkeyAndType(const QString &hotkey = QStringLiteral("ctrl+shift+p"))
    {
        QProcess typist;
        typist.start(QStringLiteral("xdotool"),
                     {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20"), hotkey,
                      QStringLiteral("ctrl+a"), QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed});
        ASSERT_TRUE(QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, 10000));
    }

    /// mousepad marks a changed document with a star in its title.
    static bool isModified(const WindowInfo &editor)
    {
        QProcess name;
        name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(editor.id)});
        name.waitForFinished(5000);
        return name.readAllStandardOutput().startsWith('*');
    }

    QTemporaryDir directory;
    const QString documentPath = directory.filePath(QStringLiteral("notes.txt"));
    bool captured = false;
};

QByteArray largeDocument()
{
    QByteArray text;
    for (int line = 0; text.size() < 150 * 1024; ++line)
        text += "Line " + QByteArray::number(line) + ": the quick brown fox jumps over the lazy dog again.\n";
    return text;
}

} // namespace

TEST_F(KeyboardDesktopTest, KeysTypedRightAfterTheHotkeyOverALargeSelectionGoToTheSearch)
{
    const auto editor = startMousepad(largeDocument());
    ASSERT_TRUE(editor);

    pressHotkeyAndType();
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette().searchText() == typed; }, 10000))
        << "the search holds \"" << palette().searchText().toStdString() << "\"";
    // The selection arrives after the keys: what the user typed stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return captured; }, 60000)) << "the selection never arrived";
    EXPECT_EQ(palette().searchText(), typed);
    EXPECT_FALSE(isModified(*editor));
    EXPECT_TRUE(app->window().isActive());
}

TEST_F(KeyboardDesktopTest, KeysTypedRightAfterTheHotkeyOverAHungApplicationGoToTheSearch)
{
    const auto editor = startMousepad("a document in an editor that stopped answering");
    ASSERT_TRUE(editor && editor->pid);
    // On the accessibility bus, answering, before it stops: each question to it now waits for
    // the whole call timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().accessibleText().focusedElement(*editor->pid) != nullptr; },
                                10000));
    ASSERT_EQ(::kill(pid_t(*editor->pid), SIGSTOP), 0);

    pressHotkeyAndType();
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette().searchText() == typed; }, 10000))
        << "the search holds \"" << palette().searchText().toStdString() << "\"";
    EXPECT_TRUE(app->window().isActive());

    ::kill(pid_t(*editor->pid), SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return captured; }, 60000)) << "the host never answered";
    EXPECT_EQ(palette().searchText(), typed);
    EXPECT_FALSE(isModified(*editor));
}

TEST_F(KeyboardDesktopTest, TheEnhanceHotkeyOverAHungApplicationComesUpAndKeepsTheKeys)
{
    const auto editor = startMousepad("a document in an editor that stopped answering");
    ASSERT_TRUE(editor && editor->pid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().accessibleText().focusedElement(*editor->pid) != nullptr; },
                                10000));
    ASSERT_EQ(::kill(pid_t(*editor->pid), SIGSTOP), 0);

    // The window does not wait for an answer the editor cannot give.
    pressHotkeyAndType(QStringLiteral("ctrl+shift+e"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->window().isActive(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette().searchText() == typed; }, 10000))
        << "the search holds \"" << palette().searchText().toStdString() << "\"";

    ::kill(pid_t(*editor->pid), SIGCONT);
    // Whatever the editor answers once it runs again, the flow ends in Quillon.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return palette().isOpen(PaletteController::Dialog::enhancement) || palette().isManualEnhanceRowShown();
    }, 60000));
    EXPECT_FALSE(isModified(*editor));
}
