// A returning user whose model file has gone: the whole program on a private X server keeps its
// window up on the recovery screen instead of going to the tray, and every way into an
// enhancement leads on to where a model is chosen.
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/root/approotstate.h"
#include "presentation/providers/appcontainer.h"
#include "quickitems.h"
#include "wholeprogram.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace quillon;

namespace {

class ModelRecoveryDesktopTest : public test::WholeProgramTest
{
protected:
    [[nodiscard]] QQuickItem *shown(const QString &name) { return test::visibleItem(app->window().contentItem(), name); }

    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        test::click(item);
    }

    /// Starts the program for a returning user whose model, named as a catalogue entry names it,
    /// was deleted after it was installed, and waits for the recovery screen.
    void startWithoutTheModelFile()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
        const QString models = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/models");
        QDir().mkpath(models);
        const QString path = models + QStringLiteral("/qwen-2_5-0_5b.gguf");
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf"), path));
        test::prepareReturningUser(path);
        ASSERT_TRUE(QFile::remove(path));

        app = std::make_unique<QuillonApplication>(host.appSide(), HostServices{.hotKeys = &hotKeys});
        AppRootState &root = app->container().appRootState();
        ASSERT_TRUE(QTest::qWaitFor([&] { return root.screenName() == QLatin1String("recovery"); }, 20000));
    }

    /// On from the recovery screen to the library, the window tucked away, and an editor in front
    /// with its text selected.
    void continueToAnEditorWithSelection()
    {
        ASSERT_NO_FATAL_FAILURE(startWithoutTheModelFile());
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("continueWithoutModelButton")) != nullptr; }, 10000));
        ASSERT_NO_FATAL_FAILURE(click(shown(QStringLiteral("continueWithoutModelButton"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("searchField")) != nullptr; }, 5000));
        QTest::keyClick(&app->window(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 5000));
        const auto editor = startInFront(QStringLiteral(QUILLON_TEST_EDITOR),
                                         {directory.filePath(QStringLiteral("editor.txt")), selectedText});
        ASSERT_TRUE(editor) << "the editor never became active";
        // Selected as a user does it, which the editor announces on PRIMARY.
        key(QStringLiteral("ctrl+a"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().selections().primaryOwnedBy(editor->id); }, 10000));
    }

    /// The enhancement says that there is no model, and its "Open Settings", taking Enter, shows
    /// the settings at their model section.
    void expectTheWayToTheModelSection()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return palette().enhancement() != nullptr; }, 10000))
            << "no enhancement came up";
        EnhancementModalController &modal = *palette().enhancement();
        EXPECT_EQ(modal.conversation().originalPrompt().toStdString(), selectedText.toStdString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return modal.phaseName() == QLatin1String("error"); }, 10000));
        EXPECT_EQ(modal.errorViewTitle().toStdString(), "No local model available");
        EXPECT_EQ(modal.errorViewBody().toStdString(), "No local model is available. Open Settings to pick or reinstall one.");
        QQuickItem *openSettings = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            openSettings = shown(QStringLiteral("openSettingsButton"));
            return openSettings && openSettings->hasActiveFocus();
        }, 5000)) << "no focused \"Open Settings\"";
        EXPECT_EQ(openSettings->property("text").toString().toStdString(), "Open Settings");

        key(QStringLiteral("Return"));
        QQuickItem *body = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (body = shown(QStringLiteral("settingsBody"))) != nullptr; }, 5000))
            << "the settings never showed";
        QQuickItem *heading = shown(QStringLiteral("modelSectionHeader"));
        ASSERT_NE(heading, nullptr);
        // In view at the top of the page, scrolled there from the sections above it.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const double top = heading->mapToItem(body, QPointF(0, 0)).y();
            return top >= 0 && top + heading->height() <= body->height() / 2;
        }, 5000)) << "the model section is at " << heading->mapToItem(body, QPointF(0, 0)).y() << " of a page "
                  << body->height() << " high";
        EXPECT_GT(body->property("contentY").toDouble(), 0);
        EXPECT_EQ(palette().enhancement(), nullptr) << "the failed enhancement stays open under the settings";
    }

    const QString selectedText = QStringLiteral("write a short note to my team about the release moving to friday");
    QTemporaryDir directory;
};

TEST_F(ModelRecoveryDesktopTest, AMissingModelKeepsTheWindowUpOnTheRecoveryScreen)
{
    ASSERT_NO_FATAL_FAILURE(startWithoutTheModelFile());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("recoveryCause")) != nullptr; }, 10000));
    EXPECT_EQ(shown(QStringLiteral("recoveryCause"))->property("text").toString(),
              QStringLiteral("We couldn't find the model file for \"qwen-2_5-0_5b\". It may have been deleted or moved."));
    QTest::qWait(1000); // longer than start-up would take to tuck the window away
    EXPECT_FALSE(shell().windowService().isHidden());
    EXPECT_TRUE(app->window().isVisible());

    // "Pick a different model" lists the catalogue; the back button returns.
    ASSERT_NO_FATAL_FAILURE(click(shown(QStringLiteral("pickDifferentButton"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("recoveryTile_qwen-2_5-0_5b")) != nullptr; }, 5000));
}

// Pasting a saved prompt needs no model: the user goes on to the library, and the palette's
// hot-key brings the palette back, not the recovery screen.
TEST_F(ModelRecoveryDesktopTest, TheLibraryStaysAtHandWithoutTheModel)
{
    ASSERT_NO_FATAL_FAILURE(startWithoutTheModelFile());
    AppRootState &root = app->container().appRootState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("continueWithoutModelButton")) != nullptr; }, 10000));
    ASSERT_NO_FATAL_FAILURE(click(shown(QStringLiteral("continueWithoutModelButton"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("searchField")) != nullptr; }, 5000));
    EXPECT_EQ(root.screenName(), QStringLiteral("palette"));

    QTest::keyClick(&app->window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 5000));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell().windowService().isHidden(); }, 5000)) << "the hot-key showed nothing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("searchField")) != nullptr; }, 5000));
    EXPECT_EQ(root.screenName(), QStringLiteral("palette"));
    EXPECT_TRUE(root.isRecovering()) << "the model is still missing";
}

// Without a model every way into an enhancement says so and leads to where a model is chosen.
TEST_F(ModelRecoveryDesktopTest, TheEnhanceHotkeyWithoutTheModelLeadsToTheModelSettings)
{
    ASSERT_NO_FATAL_FAILURE(continueToAnEditorWithSelection());
    key(QStringLiteral("ctrl+shift+e"));
    ASSERT_NO_FATAL_FAILURE(expectTheWayToTheModelSection());
}

TEST_F(ModelRecoveryDesktopTest, ThePalettesEnhanceWithoutTheModelLeadsToTheModelSettings)
{
    ASSERT_NO_FATAL_FAILURE(continueToAnEditorWithSelection());
    key(QStringLiteral("ctrl+shift+p"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().selectedText() == selectedText; }, 10000))
        << "the palette never offered the selection";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("searchField")) != nullptr; }, 5000));
    ASSERT_EQ(palette().selectedIndex(), 0);
    // Enter on the first row, "Enhance prompt" with the selected text.
    key(QStringLiteral("Return"));
    ASSERT_NO_FATAL_FAILURE(expectTheWayToTheModelSection());
}

TEST_F(ModelRecoveryDesktopTest, TheFloatingButtonWithoutTheModelLeadsToTheModelSettings)
{
    ASSERT_NO_FATAL_FAILURE(continueToAnEditorWithSelection());
    // Selecting with the keyboard, as a user would, announces the selection to the desktop.
    key(QStringLiteral("ctrl+End"));
    key(QStringLiteral("ctrl+shift+Home"));
    ASSERT_NO_FATAL_FAILURE(clickTheFloatingButton());
    ASSERT_NO_FATAL_FAILURE(expectTheWayToTheModelSection());
}

} // namespace
