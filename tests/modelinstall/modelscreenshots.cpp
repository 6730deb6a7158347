// Every model view in each colour set, for looking at: the picker in each state, the model
// section in the settings, and the recovery screen for each cause.

#include "approot.h"
#include "fakemodelservices.h"
#include "palettefixture.h"
#include "screenshots.h"

#include "core/models/modelfiles.h"
#include "core/models/modelinstallcontroller.h"
#include "core/theme/theme.h"
#include "presentation/mainwindow.h"
#include "presentation/models/modelscreens.h"
#include "presentation/providers/installedmodelstate.h"
#include "presentation/root/approotstate.h"
#include "presentation/root/qmlexposure.h"
#include "presentation/startup/appshell.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

ModelCatalogEntry entry(const QString &id, const QString &name, const QString &description, qint64 bytes, int ram,
                        QualityLabel label, double score, const QString &license)
{
    ModelCatalogEntry e;
    e.id = id;
    e.displayName = name;
    e.description = description;
    e.bytes = bytes;
    e.sha256 = QString(64, QLatin1Char('0'));
    e.minRamGb = ram;
    e.qualityLabel = label;
    e.benchmarkScore = score;
    e.supportedPlatforms = {Platform::macos, Platform::windows, Platform::linux};
    e.downloadUrl = QUrl(QStringLiteral("https://example.invalid/") + id + QStringLiteral(".gguf"));
    e.licenseName = license;
    return e;
}

// Needs of 16, 8 and 4 GB, best first: on an 8 GB machine the middle one is recommended.
const ModelCatalog catalog{{
    entry(QStringLiteral("phi-3_5-mini"), QStringLiteral("Phi-3.5 mini Instruct"),
          QStringLiteral("The most thorough rewrites; slower, and needs plenty of memory."), 2393232672, 16,
          QualityLabel::premium, 0.97, QStringLiteral("MIT")),
    entry(QStringLiteral("llama-3_2-3b"), QStringLiteral("Llama 3.2 3B Instruct"),
          QStringLiteral("Careful, well-structured prompts at a good pace."), 2019377696, 8, QualityLabel::balanced,
          0.92, QStringLiteral("Llama 3.2 Community Licence")),
    entry(QStringLiteral("qwen-2_5-1_5b"), QStringLiteral("Qwen2.5 1.5B Instruct"),
          QStringLiteral("Quick and light; fine for short prompts."), 1117320736, 4, QualityLabel::basic, 0.85,
          QStringLiteral("Apache-2.0")),
}};

using test::Shot;

// Call build first, then show, and only then send download events. Members are destroyed from the
// bottom up: the root item goes before the engine, the engine before the shell and window, and
// these before the models and controller that the views read. Moving a member can leave views
// pointing at something already gone.
struct ModelScreenshots : ::testing::TestWithParam<Shot>
{
    test::AppFixture app;
    test::ScriptedDownloads downloads;
    test::RecordingLoader loader;
    QString modelDir = app.dir.filePath(QStringLiteral("models"));
    std::unique_ptr<ModelInstallController> controller;
    std::unique_ptr<ModelScreens> models;
    MainWindow window;
    std::unique_ptr<AppShell> shell;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;

    void build(int machineRamGb, AsyncValue<ModelCatalog> shownCatalog)
    {
        // The lambdas below outlive this call, so they copy this pointer; capturing the local
        // variable by reference would leave them dangling.
        InstalledModelState *installed = &app.container->installedModel();
        controller = std::make_unique<ModelInstallController>(ModelInstallController::Services{
            .modelDirectory = [this] { QDir().mkpath(modelDir); return modelDir; },
            .downloads = downloads,
            .loader = loader,
            .installedModel = [installed] { return installed->current(); },
            .setInstalledModel = [installed](const InstalledModel &model) { installed->set(model); },
            .preferences = nullptr,
            .telemetry = *app.telemetry,
            .clock = *app.clock,
        });
        // Comes after the controller, which it is handed by dereferencing the pointer. A second
        // call to build would replace the controller while the old screens still exist.
        models = std::make_unique<ModelScreens>(
            ModelScreens::Services{*controller, *installed, *app.filePicker, [this] { return modelDir; },
                                   app.container->appRootState()},
            std::move(shownCatalog), machineRamGb);
    }

    // The order is fixed: the style must be chosen before any Qt Quick Controls are loaded, the
    // shell must exist before it is exposed, and the Models property must be replaced after the
    // general exposure but before the root view is loaded and reads it.
    bool show()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        shell = std::make_unique<AppShell>(*app.container, window, StartupServices{});
        exposeToQml(engine, *app.container, *shell);
        // The views read this test's models, not the container's.
        engine.setProperty("Models", QVariant::fromValue<QObject *>(models.get()));
        return test::showAppRoot(engine, window, root);
    }

    void startDownload(const ModelCatalogEntry &e)
    {
        test::await(controller->install(e));
    }
    // Valid only after startDownload, which makes a download current. Pending events are then
    // processed so that the views can follow the new state.
    void send(const DownloadEvent &event)
    {
        downloads.current->send(event);
        QCoreApplication::processEvents();
    }
    static InstalledModel installedRecord(const ModelCatalogEntry &e)
    {
        InstalledModel model;
        model.modelId = e.id;
        model.installPath = QStringLiteral("/home/user/.local/share/Quillon/models/") + e.id + QStringLiteral(".gguf");
        model.bytes = e.bytes;
        model.sha256 = e.sha256;
        // A fixed date in UTC, so that the record does not change from one run to the next.
        model.installedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        model.lastVerifiedAt = model.installedAt;
        return model;
    }
};

// Refers into the catalog, which is defined earlier in this same file and is therefore initialized
// first. The index depends on the order of the entries: 1 is the one that needs 8 GB.
const ModelCatalogEntry &recommended = catalog.entries[1];

// The screen name alone decides the scene. What the views should find at start, such as theme,
// memory, installed model, partial file and recovery cause, is set before show; what happens to a
// visible view, such as download events, selections and clicks, comes after it.
TEST_P(ModelScreenshots, Render)
{
    const Shot shot = GetParam();
    const QString screen = QLatin1String(shot.screen);
    app.container->theme().setOption(shot.theme.id());
    const bool blocker = screen == QLatin1String("picker-blocker");
    // With 2 GB even the smallest need in the catalog, 4 GB, is not met. With 8 GB the two smaller
    // models fit and the 16 GB one does not.
    build(blocker ? 2 : 8,
          screen == QLatin1String("picker-catalogError")
              ? AsyncValue<ModelCatalog>::error(QStringLiteral("Catalog schema_version 2 is newer than supported (1). Update the app."))
              : AsyncValue<ModelCatalog>::data(catalog));
    const bool recovery = screen.startsWith(QLatin1String("recovery"));
    const bool section = screen.startsWith(QLatin1String("section"));
    if (section || recovery)
        app.container->installedModel().set(installedRecord(recommended));
    if (screen == QLatin1String("picker-resume")) {
        QDir().mkpath(modelDir);
        QFile partial(partialFilePath(modelDir, recommended.id));
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        // Gives the file its length without writing the content: 1288490189 of 2019377696 bytes,
        // about 64 percent of the download.
        ASSERT_TRUE(partial.resize(1288490189));
        // The screens were built before the partial file existed, so the catalog is handed over
        // again now that it is on disk.
        models->setCatalog(AsyncValue<ModelCatalog>::data(catalog));
    }
    if (recovery) {
        // Covers recovery-missing as well as the failed, downloading and pickDifferent scenes,
        // whose names contain neither "size" nor "hash".
        RecoveryCause cause = RecoveryCause::missing;
        if (screen.contains(QLatin1String("size")))
            cause = RecoveryCause::sizeMismatch;
        else if (screen.contains(QLatin1String("hash")))
            cause = RecoveryCause::hashMismatch;
        app.container->appRootState().setRecoveryState(RecoveryState{installedRecord(recommended), cause});
    }
    ASSERT_TRUE(show());
    // The model section as the settings show it; the picker in the palette's local model view.
    if (section)
        shell->palette().showDialog(PaletteController::Dialog::settings);
    else if (!recovery)
        shell->palette().showDialog(PaletteController::Dialog::localModel);

    if (screen == QLatin1String("picker-downloading") || screen == QLatin1String("section-inFlight")
        || screen == QLatin1String("recovery-downloading")) {
        startDownload(recommended);
        // Progress goes from 0 to 40 and then 45 percent, with real pauses that keep the event
        // loop running between the reports. The products need 64-bit arithmetic: nine times the
        // size is 18174399264, far beyond 32 bits.
        send(download::Downloading{0, recommended.bytes, false});
        QTest::qWait(450);
        send(download::Downloading{recommended.bytes * 2 / 5, recommended.bytes, false});
        QTest::qWait(450);
        send(download::Downloading{recommended.bytes * 9 / 20, recommended.bytes, false});
    } else if (screen == QLatin1String("picker-verifying")) {
        startDownload(recommended);
        send(download::VerifyingDownload{});
    } else if (screen.startsWith(QLatin1String("picker-failed-")) || screen == QLatin1String("section-failed")
               || screen == QLatin1String("recovery-failed")) {
        // Takes the third part of the name, so "picker-failed-disk" gives "disk". "section-failed"
        // and "recovery-failed" have no third part, match no category in the loop and keep the
        // network failure.
        const QString name = screen.section(QLatin1Char('-'), 2);
        FailureCategory category = FailureCategory::network;
        for (FailureCategory c : {FailureCategory::network, FailureCategory::integrity, FailureCategory::disk,
                                  FailureCategory::cancelled, FailureCategory::unknown}) {
            if (toString(c) == name)
                category = c;
        }
        startDownload(recommended);
        send(download::Failed{category});
    } else if (screen == QLatin1String("picker-selected")) {
        // The last entry, so the selection visibly differs from the recommended middle one.
        models->select(catalog.entries[2].id);
    } else if (screen == QLatin1String("recovery-pickDifferent")) {
        QQuickItem *button = nullptr;
        // The lookup is repeated until the button exists, and the predicate stores what it finds
        // for use below. Emitting the clicked signal directly avoids depending on the button's
        // position in the window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (button = root->findChild<QQuickItem *>("pickDifferentButton")); }, 5000));
        QMetaObject::invokeMethod(button, "clicked");
    }
    if (section) {
        // Scrolled so that the section's header is the first line of the page.
        QQuickItem *body = nullptr;
        QQuickItem *modelSection = nullptr;
        // Finding the items is not enough: until the section has a height it has not been laid
        // out, and its mapped position would be meaningless.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            body = root->findChild<QQuickItem *>(QStringLiteral("settingsBody"));
            modelSection = root->findChild<QQuickItem *>(QStringLiteral("modelSection"));
            return body && modelSection && modelSection->height() > 0;
        }, 5000));
        auto *content = body->property("contentItem").value<QQuickItem *>();
        // The largest scroll offset that still fills the view. With a content height of 1000 and a
        // view of 600 it is 400: a section at 300 scrolls to 268, while one at 700 stops at 400
        // instead of 668.
        const double last = body->property("contentHeight").toDouble() - body->height();
        body->setProperty("contentY", std::min(last, modelSection->mapToItem(content, QPointF()).y() - 32));
    }
    test::saveScreenshot(window, QStringLiteral("models-%1-%2").arg(screen, shot.theme.id()));
}

// Render matches these names by prefix, by part or as a whole, so the spelling is significant. A
// name that fits no special case still renders, as the plain view of its prefix, and a misspelt
// one would do so without failing.
const std::vector<Shot> shots = test::shotsOf({
    "picker-idle", "picker-selected", "picker-resume", "picker-downloading", "picker-verifying",
    "picker-failed-network", "picker-failed-integrity", "picker-failed-disk", "picker-failed-cancelled",
    "picker-failed-unknown", "picker-blocker", "picker-catalogError", "section", "section-inFlight",
    "section-failed", "recovery-missing", "recovery-size", "recovery-hash", "recovery-failed",
    "recovery-downloading", "recovery-pickDifferent"});

// Runs Render once for each shot in the list, with test names taken from shotName.
INSTANTIATE_TEST_SUITE_P(Models, ModelScreenshots, ::testing::ValuesIn(shots), test::shotName);

} // namespace
