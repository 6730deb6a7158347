// A user's road to a model, in the whole program on a private X server: the tray's "Settings"
// shows the model section, "Use this model" downloads the model over HTTPS from a server on
// 127.0.0.1, and the next enhancement runs on it. A download cut short by the program's death is
// picked up where it stopped at the next start.
#include "core/models/modelfiles.h"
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
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <csignal>

using namespace quillon;

namespace {

const QString tinyId = QStringLiteral("tiny-qwen2");
// The first session of the resume test runs in a process of its own, so that it can be killed;
// it learns where to download from through these.
const char *const modelUrlVariable = "QUILLON_TEST_MODEL_URL";
const char *const authorityVariable = "QUILLON_TEST_AUTHORITY";

class ModelInstallDesktopTest : public test::WholeProgramTest
{
protected:
    /// Starts the program for a returning user without a model, whose catalogue offers the tiny
    /// model at url and who trusts the test's authority.
    void startWithoutModel(const QUrl &url, const QString &authority)
    {
        test::prepareReturningUser();
        const QByteArray catalog = test::tinyCatalog(url);
        app = std::make_unique<QuillonApplication>(host.appSide(), HostServices{.hotKeys = &hotKeys},
                                                   [=](AppEnvironment &environment) {
                                                       environment.modelCatalogDocument = catalog;
                                                       environment.trustedCertificatesFile = authority;
                                                   });
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 20000))
            << "without a model there is nothing to recover: start-up goes to the tray";
    }

    /// Opens the settings from the tray and clicks the model section's button of that name, once
    /// it is shown and enabled; returns the text it showed.
    QString openSettingsAndClick(const QString &button)
    {
        TrayService &tray = static_cast<TrayMenuIcon &>(*shell().services().tray).service();
        QAction *entry = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (entry = tray.menu().findChild<QAction *>(QStringLiteral("settings"))); }, 10000));
        if (!entry)
            return {};
        entry->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->window().isVisible(); }, 5000));

        QQuickItem *found = test::waitForClickable(app->window().contentItem(), button);
        EXPECT_TRUE(found) << button.toStdString() << " never showed";
        if (!found)
            return {};
        test::scrollIntoView(found);
        const QString text = found->property("text").toString();
        test::click(found);
        return text;
    }

    [[nodiscard]] bool waitForInstalled(int timeoutMs)
    {
        ModelInstallController &installer = app->container().modelInstallController();
        return QTest::qWaitFor([&] { return std::holds_alternative<install::Installed>(installer.state()); }, timeoutMs);
    }

    /// The model folder of this test's private home, as the program finds it.
    static QString modelDirectory()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/models");
    }
};

TEST_F(ModelInstallDesktopTest, AUserInstallsAModelFromTheSettingsAndEnhancesWithIt)
{
    test::TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid());
    test::NginxServer server(certificates);
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, server.root() + QStringLiteral("/tiny-qwen2.gguf")));

    ASSERT_NO_FATAL_FAILURE(startWithoutModel(server.url(QStringLiteral("/tiny-qwen2.gguf")), certificates.authorityFile()));
    openSettingsAndClick(QStringLiteral("useModelButton_tiny-qwen2"));
    ASSERT_TRUE(waitForInstalled(60000)) << "the download never finished";
    const std::optional<InstalledModel> installed = app->container().installedModel().current();
    ASSERT_TRUE(installed);
    EXPECT_EQ(test::sha256Hex(test::readAll(installed->installPath)), test::sha256Hex(test::readAll(test::tinyModelPath)));

    palette().closeDialog(PaletteController::Dialog::settings);
    palette().showEnhancementModal(QStringLiteral("ask my landlord to fix the heating"));
    EnhancementModalController *modal = palette().enhancement();
    ASSERT_TRUE(modal);
    (void)QTest::qWaitFor([&] { return modal->phaseName() != QLatin1String("loading"); }, 240000);
    EXPECT_TRUE(modal->phaseName() == QLatin1String("comparison") || modal->phaseName() == QLatin1String("questions"))
        << modal->phaseName().toStdString() << ": " << modal->errorMessage().toStdString();
}

// The first session of the test below, run by it in a process of its own: a new user starts the
// install, and the process is killed while the bytes come in. Never run on its own.
TEST_F(ModelInstallDesktopTest, DISABLED_FirstSessionStartsTheDownload)
{
    const QUrl url(qEnvironmentVariable(modelUrlVariable));
    ASSERT_TRUE(url.isValid() && !url.isEmpty()) << "run only by the resume test";
    ASSERT_NO_FATAL_FAILURE(startWithoutModel(url, qEnvironmentVariable(authorityVariable)));
    openSettingsAndClick(QStringLiteral("useModelButton_tiny-qwen2"));
    // Stays until the test kills it; a download that ends first fails the test there.
    ASSERT_FALSE(waitForInstalled(300000));
}

TEST_F(ModelInstallDesktopTest, ADownloadKilledMidwayResumesFromItsPartialFileAtTheNextStart)
{
    test::TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid());
    // Slow enough that the kill lands mid-body.
    test::NginxServer server(certificates, 1 << 20);
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, server.root() + QStringLiteral("/tiny-qwen2.gguf")));
    const QUrl url = server.url(QStringLiteral("/tiny-qwen2.gguf"));
    const qint64 total = QFileInfo(test::tinyModelPath).size();
    const QString partial = partialFilePath(modelDirectory(), tinyId);
    const QString final = modelFilePath(modelDirectory(), tinyId);

    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(modelUrlVariable), url.toString());
    environment.insert(QString::fromLatin1(authorityVariable), certificates.authorityFile());
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=ModelInstallDesktopTest.DISABLED_FirstSessionStartsTheDownload")});
    ASSERT_TRUE(first.waitForStarted(10000));
    const bool midway = QTest::qWaitFor([&] { return QFileInfo(partial).size() >= 2 << 20; }, 120000);
    ::kill(pid_t(first.processId()), SIGKILL);
    first.waitForFinished(10000);
    ASSERT_TRUE(midway) << "the first session's download never got going";

    const qint64 onDisk = QFileInfo(partial).size();
    ASSERT_GT(onDisk, 0);
    ASSERT_LT(onDisk, total) << "the kill came too late to leave the download midway";
    ASSERT_FALSE(QFileInfo::exists(final));

    ASSERT_NO_FATAL_FAILURE(startWithoutModel(url, certificates.authorityFile()));
    // The progress the model section shows: it must pick up at the bytes kept, not at zero.
    ModelInstallController &installer = app->container().modelInstallController();
    QList<qint64> progress;
    QObject::connect(&installer, &ModelInstallController::stateChanged, &installer, [&] {
        if (const auto *downloading = std::get_if<install::Downloading>(&installer.state()); downloading && downloading->received > 0)
            progress.append(downloading->received);
    });
    const QString offer = openSettingsAndClick(QStringLiteral("resumeButton"));
    EXPECT_TRUE(offer.startsWith(QStringLiteral("Resume download ("))) << offer.toStdString();
    ASSERT_TRUE(waitForInstalled(120000)) << "the resumed download never finished";

    const std::optional<InstalledModel> installed = app->container().installedModel().current();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->installPath, final);
    EXPECT_EQ(test::sha256Hex(test::readAll(final)), test::sha256Hex(test::readAll(test::tinyModelPath)));
    EXPECT_FALSE(QFileInfo::exists(partial));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), onDisk);
    EXPECT_EQ(progress.last(), total);

    // The server saw the whole-file request that was cut off, then exactly one asking for the
    // rest from where the partial file ended.
    const QList<test::ReceivedRequest> requests = server.stopAndReadRequests();
    QList<QByteArray> ranges;
    for (const test::ReceivedRequest &request : requests)
        ranges.append(request.range);
    EXPECT_EQ(ranges, (QList<QByteArray>{QByteArray(), "bytes=" + QByteArray::number(onDisk) + '-'}));
    EXPECT_EQ(requests.value(1).status, 206);
}

} // namespace
