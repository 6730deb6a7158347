// The whole program on a private X server, as the quillon executable wires it, with a real
// editor in front: what happens to the keys the user types once the palette is gone.
#include "appmain.h"
#include "await.h"
#include "data/database/appdatabase.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/appshell.h"
#include "wholeprogram.h"

#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace quillon;
using namespace quillon::host;

namespace {

const QString promptContent = QStringLiteral("PROMPT THAT MUST NOT BE PASTED");

class PaletteDesktopTest : public test::WholeProgramTest
{
protected:
    void SetUp() override
    {
        const auto editor = startInFront(QStringLiteral(QUILLON_TEST_EDITOR), {editorOutput, QStringLiteral("start")});
        ASSERT_TRUE(editor) << "the editor never became active";
        editorPid = editor->pid.value_or(0);

        ASSERT_NO_FATAL_FAILURE(startProgram());
        // Enter on the highlighted row would paste this.
        test::await(app->container().database().createPrompt(promptContent, std::nullopt, QStringLiteral("Standup")));
    }

    QString editorText() const
    {
        QFile file(editorOutput);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    /// Types a word and Enter, and expects both in the editor and nothing from Quillon.
    void expectTypingReachesTheEditor()
    {
        ASSERT_TRUE(waitForActivePid(editorPid)) << "the keyboard did not go back to the editor";
        xdotool({QStringLiteral("type"), QStringLiteral("hello")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return editorText() == QStringLiteral("hello\n"); }, 5000))
            << "the editor holds: " << editorText().toStdString();
        QTest::qWait(300); // a paste, had one been started, would land by now
        EXPECT_FALSE(editorText().contains(promptContent));
        EXPECT_FALSE(app->window().isVisible());
    }

    QTemporaryDir directory;
    const QString editorOutput = directory.filePath(QStringLiteral("editor.txt"));
    qint64 editorPid = 0;
};

TEST_F(PaletteDesktopTest, AfterStartUpTheKeysGoToTheEditor)
{
    expectTypingReachesTheEditor();
}

TEST_F(PaletteDesktopTest, ClosingThePaletteWithItsHotkeyGivesTheKeyboardBack)
{
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->window().isVisible(); }, 5000)) << "the palette did not open";
    ASSERT_TRUE(waitForActivePid(getpid())) << "the palette did not get the keyboard";

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->shell().windowService().isHidden(); }, 5000));
    expectTypingReachesTheEditor();
}

} // namespace
