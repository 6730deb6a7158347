// A user's road to a model, in the whole program on a private X server: the tray's "Settings"
// shows the model section, "Use this model" downloads the model over HTTPS from a server on
// 127.0.0.1, and the next enhancement runs on it.
#include "core/models/modelinstallcontroller.h"
#include "httpsservers.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/providers/installedmodelstate.h"
#include "presentation/startup/desktopservices.h"
#include "presentation/tray/trayservice.h"
#include "quickitems.h"
#include "tinycatalog.h"
#include "wholeprogram.h"

#include <QAction>
#include <QMenu>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

using namespace quillon;

namespace {

using ModelInstallDesktopTest = test::WholeProgramTest;

TEST_F(ModelInstallDesktopTest, AUserInstallsAModelFromTheSettingsAndEnhancesWithIt)
{
    test::TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid());
    test::NginxServer server(certificates);
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, server.root() + QStringLiteral("/tiny-qwen2.gguf")));

    test::prepareReturningUser(); // no model yet
    const QByteArray catalog = test::tinyCatalog(server.url(QStringLiteral("/tiny-qwen2.gguf")));
    const QString authority = certificates.authorityFile();
    app = std::make_unique<QuillonApplication>(host.appSide(), HostServices{.hotKeys = &hotKeys},
                                               [&](AppEnvironment &environment) {
                                                   environment.modelCatalogDocument = catalog;
                                                   environment.trustedCertificatesFile = authority;
                                               });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 20000))
        << "without a model there is nothing to recover: start-up goes to the tray";

    TrayService &tray = static_cast<TrayMenuIcon &>(*shell().services().tray).service();
    QAction *entry = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = tray.menu().findChild<QAction *>(QStringLiteral("settings"))); }, 10000));
    entry->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->window().isVisible(); }, 5000));

    // The settings' model section lists the catalogue; its model is not installed yet.
    QQuickItem *use = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        use = test::itemsNamed(app->window().contentItem(), QStringLiteral("useModelButton_tiny-qwen2")).value(0);
        return use && use->isVisible() && use->isEnabled();
    }, 10000));
    test::scrollIntoView(use);
    const QPointF centre = use->mapToScene(QPointF(use->width() / 2, use->height() / 2));
    QTest::mouseClick(&app->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());

    ModelInstallController &installer = app->container().modelInstallController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<install::Installed>(installer.state()); }, 60000))
        << "the download never finished";
    const std::optional<InstalledModel> installed = app->container().installedModel().current();
    ASSERT_TRUE(installed);
    EXPECT_EQ(test::sha256Hex(test::readAll(installed->installPath)), test::sha256Hex(test::readAll(test::tinyModelPath)));

    palette().closeDialog(PaletteController::Dialog::settings);
    palette().showEnhancementModal(QStringLiteral("ask my landlord to fix the heating"));
    EnhancementModalController *modal = palette().enhancement();
    ASSERT_TRUE(modal);
    QElapsedTimer clock;
    clock.start();
    while (modal->phaseName() == QLatin1String("loading") && clock.elapsed() < 240000)
        QTest::qWait(50);
    EXPECT_TRUE(modal->phaseName() == QLatin1String("comparison") || modal->phaseName() == QLatin1String("questions"))
        << modal->phaseName().toStdString() << ": " << modal->errorMessage().toStdString();
}

} // namespace
