/*
 * Checks what the model picker, the model section and the recovery view show, and which downloads
 * they start. The fixture wires one ModelInstallController to scripted downloads and a recording
 * loader, and ModelScreens sits on top of it with a chosen amount of RAM. A test calls the screens
 * the way a user would, then sends events through downloads.current and reads the view names,
 * texts and rows again. The recovery test also sets a state on AppRootState, which must happen
 * before the recovery controller is asked to act on it.
 */
#include "fakemodelservices.h"
#include "palettefixture.h"

#include "core/models/modelinstallcontroller.h"
#include "presentation/models/modelscreens.h"
#include "presentation/models/recoveryscreencontroller.h"
#include "presentation/providers/installedmodelstate.h"
#include "presentation/root/approotstate.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// The RAM figure also decides size and digest: ram 8 gives 1008 bytes and, as 8 % 6 is 2, a digest
// of 64 times 'c'. The remainder keeps the letter between a and f, so the digest stays
// hexadecimal.
ModelCatalogEntry entry(const QString &id, int ram, double score, QList<Platform> platforms = {Platform::linux})
{
    ModelCatalogEntry e;
    e.id = id;
    e.displayName = id.toUpper();
    e.bytes = 1000 + ram;
    e.sha256 = QString(64, QLatin1Char('a' + ram % 6));
    e.minRamGb = ram;
    e.benchmarkScore = score;
    e.supportedPlatforms = std::move(platforms);
    e.downloadUrl = QUrl(QStringLiteral("https://127.0.0.1/") + id);
    return e;
}

struct ModelScreensTest : ::testing::Test
{
    // Members are initialised in the order written here, and later ones use earlier ones: modelDir
    // and installed read app, and the controller is handed app, downloads and loader. Moving the
    // controller up would give it objects that do not exist yet.
    test::AppFixture app;
    test::ScriptedDownloads downloads;
    test::RecordingLoader loader;
    QString modelDir = app.dir.filePath(QStringLiteral("models"));
    InstalledModelState &installed = app.container->installedModel();
    ModelInstallController controller{ModelInstallController::Services{
        .modelDirectory = [this] { QDir().mkpath(modelDir); return modelDir; },
        .downloads = downloads,
        .loader = loader,
        .installedModel = [this] { return installed.current(); },
        .setInstalledModel = [this](const InstalledModel &model) { installed.set(model); },
        .preferences = nullptr,
        .telemetry = *app.telemetry,
        .clock = *app.clock,
    }};
    // Best first by score: 16, 8 and 4 GB; a macOS-only entry is never offered here.
    ModelCatalog catalog{{entry("needs-4", 4, 0.8), entry("needs-16", 16, 0.99), entry("mac-only", 1, 1.0, {Platform::macos}),
                          entry("needs-8", 8, 0.9)}};

    // The catalogue goes in as data that has already loaded, so the cards are there without
    // waiting. RAM is a plain number, which keeps the outcome independent of the machine running
    // the test.
    std::unique_ptr<ModelScreens> screensOn(int machineRamGb, const ModelCatalog &shown)
    {
        return std::make_unique<ModelScreens>(
            ModelScreens::Services{controller, installed, *app.filePicker, [this] { return modelDir; },
                                   app.container->appRootState()},
            AsyncValue<ModelCatalog>::data(shown), machineRamGb);
    }
    // An id without a card gives an empty map, in which a lookup reads as false or empty.
    static QVariantMap card(const ModelScreens &screens, const QString &id)
    {
        for (const QVariant &c : screens.cards()) {
            if (c.toMap().value("id") == id)
                return c.toMap();
        }
        return {};
    }
};

TEST_F(ModelScreensTest, TheMostCapableEntryTheMachineRunsIsRecommendedAndPreselected)
{
    auto screens = screensOn(8, catalog);
    EXPECT_EQ(screens->pickerView(), QStringLiteral("idle"));
    QStringList order;
    for (const QVariant &c : screens->cards())
        order.append(c.toMap().value("id").toString());
    EXPECT_EQ(order, (QStringList{"needs-16", "needs-8", "needs-4"}));

    const QVariantMap big = card(*screens, "needs-16");
    // needs-16 has the best score of the Linux entries but asks for twice this machine's memory,
    // so it is listed without being selectable. needs-8 with 0.9 is the best of those that fit.
    EXPECT_FALSE(big.value("eligible").toBool());
    EXPECT_FALSE(big.value("selected").toBool());
    EXPECT_EQ(big.value("ineligibilityText"), QStringLiteral("Needs at least 16 GB RAM. Your machine has 8 GB."));
    EXPECT_TRUE(card(*screens, "needs-8").value("recommended").toBool());
    EXPECT_TRUE(card(*screens, "needs-8").value("selected").toBool());
    EXPECT_TRUE(screens->isInstallEnabled());

    screens->select("needs-16"); // not clickable: nothing changes
    EXPECT_TRUE(card(*screens, "needs-8").value("selected").toBool());
    // Selecting moves the selection only; the recommendation stays on needs-8.
    screens->select("needs-4");
    EXPECT_TRUE(card(*screens, "needs-4").value("selected").toBool());
    EXPECT_TRUE(card(*screens, "needs-8").value("recommended").toBool());

    screens->installSelected();
    // The download follows the selection, not the recommendation.
    EXPECT_EQ(downloads.started, QStringList{"needs-4"});
    EXPECT_EQ(screens->pickerView(), QStringLiteral("downloading"));
    // No event has been sent yet, so the progress starts at zero by itself.
    EXPECT_EQ(screens->progress().value("leftLabel"), QStringLiteral("Downloading 0%"));
    EXPECT_TRUE(screens->progress().value("canCancel").toBool());
}

TEST_F(ModelScreensTest, AMachineTooSmallForEveryEntryGetsTheBlocker)
{
    auto screens = screensOn(2, catalog);
    EXPECT_EQ(screens->pickerView(), QStringLiteral("blocker"));
    // The figure is the lowest need among the Linux entries, 4 GB, and not the 1 GB of mac-only,
    // which this machine could meet.
    EXPECT_EQ(screens->blockerSentence(),
              QStringLiteral("The smallest model needs at least 4 GB RAM. Your machine has 2 GB."));
    EXPECT_FALSE(screens->isInstallEnabled());

    // Plenty of memory does not help when nothing is offered for the platform. There is no
    // smallest need to name then, so the sentence is empty.
    auto noLinuxEntry = screensOn(64, ModelCatalog{{entry("mac-only", 1, 1.0, {Platform::macos})}});
    EXPECT_EQ(noLinuxEntry->pickerView(), QStringLiteral("blocker"));
    EXPECT_EQ(noLinuxEntry->blockerSentence(), QString());
}

TEST_F(ModelScreensTest, TheFailureBlockRetriesOrGoesBackToTheCards)
{
    auto screens = screensOn(8, catalog);
    screens->install("needs-8");
    // downloads.current is the download started last, here the one for needs-8.
    downloads.current->send(download::Failed{FailureCategory::disk});
    EXPECT_EQ(screens->pickerView(), QStringLiteral("failed"));
    EXPECT_EQ(screens->failureMessage(),
              QStringLiteral("There isn't enough free disk space to download this model. Free up some space and try again."));
    screens->tryAgain();
    EXPECT_EQ(downloads.started, (QStringList{"needs-8", "needs-8"}));
    // Ends the second attempt too, since pickDifferent leads back to the cards from an ended
    // download.
    downloads.current->send(download::Failed{FailureCategory::cancelled});
    screens->pickDifferent();
    EXPECT_EQ(screens->pickerView(), QStringLiteral("idle"));
    EXPECT_TRUE(card(*screens, "needs-8").value("selected").toBool());
}

TEST_F(ModelScreensTest, TheSectionMarksTheActiveModelAndReplacesTheListWhileARepickRuns)
{
    InstalledModel active;
    active.modelId = "needs-4";
    active.installPath = modelDir + "/needs-4.gguf";
    // Set before the screens are built. The id is what ties the row to the active model; no file
    // is written at the path.
    installed.set(active);
    auto screens = screensOn(8, catalog);
    QVariantMap activeRow;
    for (const QVariant &row : screens->rows()) {
        if (row.toMap().value("active").toBool())
            activeRow = row.toMap();
    }
    EXPECT_EQ(activeRow.value("id"), QStringLiteral("needs-4"));
    // The section lists mac-only as well, while the picker above leaves it out and shows three
    // cards.
    EXPECT_EQ(screens->rows().size(), 4) << "every entry of the catalogue, all platforms";

    screens->repick("needs-8");
    EXPECT_EQ(screens->sectionView(), QStringLiteral("inFlight"));
    // A cancelled repick brings the list back and leaves the earlier model active.
    downloads.current->send(download::Failed{FailureCategory::cancelled});
    EXPECT_EQ(screens->sectionView(), QStringLiteral("list"));
    EXPECT_EQ(screens->repickFailedMessage(), QStringLiteral("Re-pick cancelled. Your previous model is still active."));
}

TEST_F(ModelScreensTest, RecoveryRetriesTheSameModelOrOffersAnotherWhenTheCatalogueLostIt)
{
    auto screens = screensOn(8, catalog);
    AppRootState &root = app.container->appRootState();
    InstalledModel lost;
    lost.modelId = "needs-8";
    root.setRecoveryState(RecoveryState{lost, RecoveryCause::missing});
    RecoveryScreenController recovery(root, *screens);

    // Showing the view twice must count as one showing in telemetry.
    recovery.shown();
    recovery.shown();
    EXPECT_EQ(app.telemetry->count(QStringLiteral("recovery_surface_shown")), 1);
    EXPECT_EQ(recovery.view(), QStringLiteral("main"));

    recovery.retry();
    EXPECT_EQ(downloads.started, QStringList{"needs-8"});
    EXPECT_EQ(recovery.view(), QStringLiteral("inFlight"));
    downloads.current->send(download::Failed{FailureCategory::network});
    EXPECT_TRUE(recovery.lastAttemptFailed());
    downloads.current->send(download::Failed{FailureCategory::network}); // ended: ignored

    // The catalogue has no entry with this id, so retry has nothing to fetch and offers the other
    // models instead.
    lost.modelId = "retired-model";
    root.setRecoveryState(RecoveryState{lost, RecoveryCause::sizeMismatch});
    recovery.retry();
    EXPECT_EQ(recovery.view(), QStringLiteral("pickDifferent"));
    EXPECT_EQ(recovery.tiles().size(), 4);

    recovery.installEntry("needs-4");
    InstalledModel done;
    done.modelId = "needs-4";
    done.installPath = modelDir + "/needs-4.gguf";
    downloads.current->send(download::Completed{done});
    // The recovery state need not be gone as soon as Completed is sent, so the event loop runs for
    // up to five seconds until it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.recoveryState(); }, 5000));
    EXPECT_EQ(root.screenName(), QStringLiteral("palette"));
}

} // namespace
