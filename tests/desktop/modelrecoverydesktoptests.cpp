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
};

TEST_F(ModelRecoveryDesktopTest, AMissingModelKeepsTheWindowUpOnTheRecoveryScreen)
{
    // The user's model, named as a catalogue entry names it, deleted after it was installed.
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("recoveryCause")) != nullptr; }, 10000));
    EXPECT_EQ(shown(QStringLiteral("recoveryCause"))->property("text").toString(),
              QStringLiteral("We couldn't find the model file for \"qwen-2_5-0_5b\". It may have been deleted or moved."));
    QTest::qWait(1000); // longer than start-up would take to tuck the window away
    EXPECT_FALSE(shell().windowService().isHidden());
    EXPECT_TRUE(app->window().isVisible());

    // "Pick a different model" lists the catalogue; the back button returns.
    QQuickItem *pickDifferent = shown(QStringLiteral("pickDifferentButton"));
    ASSERT_TRUE(pickDifferent);
    const QPointF centre = pickDifferent->mapToScene(QPointF(pickDifferent->width() / 2, pickDifferent->height() / 2));
    QTest::mouseClick(&app->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("recoveryTile_qwen-2_5-0_5b")) != nullptr; }, 5000));
}

} // namespace
