// A returning user whose model file has gone: the whole program on a private X server keeps its
// window up on the recovery screen instead of going to the tray.
#include "presentation/root/approotstate.h"
#include "presentation/providers/appcontainer.h"
#include "quickitems.h"
#include "wholeprogram.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

using namespace quillon;

namespace {

class ModelRecoveryDesktopTest : public test::WholeProgramTest
{
protected:
    [[nodiscard]] QQuickItem *shown(const QString &name)
    {
        for (QQuickItem *item : test::itemsNamed(app->window().contentItem(), name)) {
            if (item->isVisible())
                return item;
        }
        return nullptr;
    }

    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&app->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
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

} // namespace
