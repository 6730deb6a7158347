// The whole program on a private X server, as the quillon executable wires it, with a real
// editor in front: what happens to the keys the user types once the palette is gone.
#include "appmain.h"
#include "await.h"
#include "data/database/appdatabase.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/appshell.h"
#include "quickitems.h"
#include "screenshots.h"
#include "wholeprogram.h"

#include <QFile>
#include <QProcess>
#include <QQuickItem>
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

// However long the prompt, its preview keeps Copy, Edit and Delete on screen: the text scrolls,
// the buttons stay, and the pointer reaches them.
TEST_F(PaletteDesktopTest, APreviewOfALongPromptKeepsItsButtonsOnScreen)
{
    QString brief;
    while (brief.size() < 20000)
        brief += QStringLiteral("Explain each step of the plan in plain words. ");
    test::await(app->container().database().createPrompt(brief, std::nullopt, QStringLiteral("Long brief")));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->window().isVisible(); }, 5000)) << "the palette did not open";
    ASSERT_TRUE(waitForActivePid(getpid())) << "the palette did not get the keyboard";
    xdotool({QStringLiteral("type"), QStringLiteral("long brief")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().searchText() == QLatin1String("long brief"); }, 5000));
    key(QStringLiteral("Right"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().visibleDialogName() == QLatin1String("preview"); }, 5000));

    // Once the text is laid out, longer than the page.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem *body = test::itemsNamed(app->window().contentItem(), QStringLiteral("previewBody")).value(0);
        return body && body->property("contentHeight").toDouble() > 2 * app->window().height();
    }, 5000));
    const QRectF window(QPointF(0, 0), app->window().size());
    QQuickItem *edit = nullptr;
    for (const char *name : {"previewCopyButton", "previewEditButton", "previewDeleteButton"}) {
        QQuickItem *button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return (button = test::itemsNamed(app->window().contentItem(), QLatin1String(name)).value(0)) && button->isVisible();
        }, 5000)) << name;
        EXPECT_TRUE(window.contains(test::sceneRect(button))) << name << " is out of sight";
        if (QLatin1String(name) == QLatin1String("previewEditButton"))
            edit = button;
    }
    test::saveScreenshot(app->window(), QStringLiteral("preview-long-prompt"));
    const QPoint centre = edit->mapToGlobal(QPointF(edit->width() / 2, edit->height() / 2)).toPoint();
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette().visibleDialogName() == QLatin1String("edit"); }, 5000))
        << "the Edit button did not take the click";
}

} // namespace
