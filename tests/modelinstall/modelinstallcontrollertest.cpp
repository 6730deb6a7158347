/*
 * Runs a ModelInstallController against scripted downloads, a recording loader, a fake clock and a
 * recording telemetry sink, so that no network or real model is involved. A test starts an install
 * or a re-pick, plays the download's events into the controller by hand, and then compares the
 * controller's state, the recorded model, the files in the model folder and the reported events.
 * The fixture's folder, its installed value and its telemetry list are shared by the test body and
 * the controller. The file a download would have left must be written before its Completed event
 * is sent.
 */
#include "fakemodelservices.h"

#include "await.h"
#include "fakeclock.h"
#include "recordingtelemetrysink.h"

#include "core/models/modelfiles.h"
#include "core/models/modelinstallcontroller.h"
#include "core/preferences/preferencesservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillon;
using test::RecordingTelemetrySink;

namespace {

// Size and digest are computed from the content itself, so a file holding exactly these bytes
// matches the entry and one changed byte breaks the match. The id doubles as the display name and
// as the file name in the URL.
ModelCatalogEntry entryFor(const QString &id, const QByteArray &content)
{
    ModelCatalogEntry entry;
    entry.id = id;
    entry.displayName = id;
    entry.bytes = content.size();
    entry.sha256 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    entry.minRamGb = 1;
    entry.supportedPlatforms = {Platform::linux};
    entry.downloadUrl = QUrl(QStringLiteral("https://127.0.0.1/") + id + QStringLiteral(".gguf"));
    return entry;
}

// Member order matters here: default initializers run in declaration order, and members are
// destroyed in the reverse order. A new member that the controller uses belongs above it.
struct InstallControllerTest : ::testing::Test
{
    QTemporaryDir dir;
    // Only a path at this point; the folder appears when writeFile or the modelDirectory callback
    // first makes it. It needs dir to be constructed already.
    QString modelDir = dir.filePath(QStringLiteral("models"));
    test::FakeClock clock;
    RecordingTelemetrySink telemetry;
    PreferencesService preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    test::ScriptedDownloads downloads;
    test::RecordingLoader loader;
    // Stands for the program's current model. The controller reads and writes it only through the
    // two callbacks below, while the preferences hold their own record, so tests check the two
    // separately.
    std::optional<InstalledModel> installed;
    // Declared after the fakes, the preferences and installed, and therefore destroyed before
    // them. The callbacks capture this, so they see whatever a test assigns to installed later on.
    ModelInstallController controller{ModelInstallController::Services{
        .modelDirectory = [this] { QDir().mkpath(modelDir); return modelDir; },
        .downloads = downloads,
        .loader = loader,
        .installedModel = [this] { return installed; },
        .setInstalledModel = [this](const InstalledModel &model) { installed = model; },
        .preferences = &preferences,
        .telemetry = telemetry,
        .clock = clock,
        .catalogueIds = {QStringLiteral("small-1b"), QStringLiteral("large-3b")},
    }};

    // The two contents differ in length, 22 and 42 bytes, so size alone already tells the models
    // apart. Both must stay above the entries, which are computed from them.
    const QByteArray small = QByteArray("GGUF small model bytes");
    const QByteArray large = QByteArray("GGUF a larger model, with more bytes in it");
    ModelCatalogEntry smallEntry = entryFor(QStringLiteral("small-1b"), small);
    ModelCatalogEntry largeEntry = entryFor(QStringLiteral("large-3b"), large);

    // ASSERT_TRUE leaves only this helper, not the calling test, which goes on after a failed
    // open. The bytes are on disk on return, because the QFile closes as it goes out of scope.
    void writeFile(const QString &name, const QByteArray &content)
    {
        QDir().mkpath(modelDir);
        QFile file(modelDir + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Sorted by name, so the lists tests compare with must be written in that order.
    [[nodiscard]] QStringList filesInModelDir() const
    {
        return QDir(modelDir).entryList(QDir::Files, QDir::Name);
    }
    /// The download's verified file under its final name, as the real service leaves it.
    InstalledModel completedModel(const ModelCatalogEntry &entry, const QByteArray &content)
    {
        // The file is written under the entry's id, the name that modelFilePath is expected to
        // give for the same id below. A test calls this before sending Completed, so the path in
        // the record already leads to a real file.
        writeFile(entry.id + QStringLiteral(".gguf"), content);
        InstalledModel model;
        model.modelId = entry.id;
        model.installPath = modelFilePath(modelDir, entry.id);
        // Taken from the fake clock, and copied to lastVerifiedAt so that both times are the same
        // instant.
        model.installedAt = clock.now().toUTC();
        model.lastVerifiedAt = model.installedAt;
        model.bytes = entry.bytes;
        model.sha256 = entry.sha256;
        return model;
    }
    // Needs a download that was started before, since it goes through downloads.current. Events
    // posted meanwhile are processed before it returns, so a test can check progress states
    // straight away; for the end of an install the tests wait with qWaitFor instead.
    void send(const DownloadEvent &event)
    {
        downloads.current->send(event);
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QStringList eventNames() const
    {
        QStringList names;
        for (const auto &event : telemetry.events)
            names.append(event.name);
        return names;
    }
};

TEST_F(InstallControllerTest, AnInstallFollowsItsDownloadRecordsTheModelAndSweepsTheOldFiles)
{
    // Four kinds of file meet the sweep: a model whose id is in catalogueIds, a model under a name
    // of the user's, a partial file of an id outside that list, and a text file. Only the first
    // may go.
    writeFile(QStringLiteral("large-3b.gguf"), large);
    writeFile(QStringLiteral("my own model.gguf"), large);
    writeFile(QStringLiteral("other-7b.gguf.partial"), QByteArray("half"));
    writeFile(QStringLiteral("notes.txt"), QByteArray("kept"));

    test::await(controller.install(smallEntry));
    // The state is Downloading from the start, at 0 of 22 bytes, before the download has sent any
    // event.
    EXPECT_EQ(controller.state(), OnboardingModelState(install::Downloading{smallEntry, 0, smallEntry.bytes}));
    EXPECT_EQ(downloads.started, QStringList{smallEntry.id});

    send(download::Downloading{10, smallEntry.bytes, false});
    EXPECT_EQ(controller.state(), OnboardingModelState(install::Downloading{smallEntry, 10, smallEntry.bytes}));
    send(download::VerifyingDownload{});
    EXPECT_EQ(controller.state(), OnboardingModelState(install::Verifying{smallEntry}));
    const InstalledModel model = completedModel(smallEntry, small);
    send(download::Completed{model});
    // Recording and sweeping may take more than one pass of the event loop, so this waits up to
    // five seconds. The assertion stops the test here if the install never finishes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<install::Installed>(controller.state()); }, 5000));

    EXPECT_EQ(installed, model);
    EXPECT_EQ(preferences.getInstalledModel(), model);
    EXPECT_TRUE(preferences.readBool(QStringLiteral("onboarding_model_picker_completed"), false));
    EXPECT_TRUE(loader.swaps.isEmpty()) << "a first install is loaded when first needed, not swapped";
    EXPECT_EQ(filesInModelDir(), (QStringList{"my own model.gguf", "notes.txt", "other-7b.gguf.partial", "small-1b.gguf"}))
        << "only the program's own earlier download is swept";
    EXPECT_EQ(eventNames(), (QStringList{"model_download_started", "model_download_completed", "model_picked"}));
    // Whole maps are compared, so an extra property would fail too. For elapsed_ms below only its
    // presence is checked, not its value.
    EXPECT_EQ(telemetry.events[0].properties,
              (QVariantMap{{"model_id", smallEntry.id}, {"expected_bytes", smallEntry.bytes}}));
    EXPECT_EQ(telemetry.events[1].properties.value("bytes"), smallEntry.bytes);
    EXPECT_TRUE(telemetry.events[1].properties.contains("elapsed_ms"));
    EXPECT_EQ(telemetry.events[2].properties, (QVariantMap{{"model_id", smallEntry.id}, {"via_auto_adopt", false}}));
}

TEST_F(InstallControllerTest, EachFailureEndsInItsCategoryAndIsReported)
{
    // The strings are the category names as telemetry reports them; they also label the failing
    // case through SCOPED_TRACE.
    const std::pair<FailureCategory, const char *> cases[] = {
        {FailureCategory::network, "network"}, {FailureCategory::integrity, "integrity"},
        {FailureCategory::disk, "disk"},       {FailureCategory::cancelled, "cancelled"},
        {FailureCategory::unknown, "unknown"},
    };
    // The same controller goes through all five failures, so each round also proves that a failed
    // download leaves it free to start the next one.
    for (const auto &[category, name] : cases) {
        SCOPED_TRACE(name);
        // eventNames covers everything recorded so far, so events of the previous round would
        // break the exact comparison below.
        telemetry.events.clear();
        test::await(controller.install(smallEntry));
        send(download::Failed{category});
        EXPECT_EQ(controller.state(), OnboardingModelState(install::InstallFailed{smallEntry, category}));
        ASSERT_EQ(eventNames(), (QStringList{"model_download_started", "model_download_failed"}));
        EXPECT_EQ(telemetry.events[1].properties.value("category").toString(), QLatin1String(name));
        EXPECT_EQ(installed, std::nullopt);
    }
}

TEST_F(InstallControllerTest, CancelStopsTheRunningDownload)
{
    // No download exists yet, so the controller must cope with having nothing to cancel.
    controller.cancel(); // nothing running: nothing to do
    test::await(controller.install(smallEntry));
    controller.cancel();
    // Only the request to stop is checked. The state would change with the Failed event that a
    // download sends afterwards, and this test sends none.
    EXPECT_TRUE(downloads.current->isCancelled());
}

TEST_F(InstallControllerTest, AnInstallWhileOneRunsFailsUntilTheRunningOneSpeaksAgain)
{
    test::await(controller.install(smallEntry));
    // The refused install still shows its own failure and reports a start, but it never reaches
    // the download service: started holds only the small model.
    test::await(controller.install(largeEntry));

    EXPECT_EQ(controller.state(), OnboardingModelState(install::InstallFailed{largeEntry, FailureCategory::unknown}));
    EXPECT_EQ(eventNames(), (QStringList{"model_download_started", "model_download_started"}));
    EXPECT_EQ(downloads.started, QStringList{smallEntry.id});

    // The first download was not disturbed. Its next event replaces the failure shown for the
    // large model with its own progress, 5 of 22 bytes.
    send(download::Downloading{5, smallEntry.bytes, false});
    EXPECT_EQ(controller.state(), OnboardingModelState(install::Downloading{smallEntry, 5, smallEntry.bytes}));
}

TEST_F(InstallControllerTest, SelectingChangesThePickerOnlyWhileNothingRuns)
{
    controller.select(largeEntry);
    EXPECT_EQ(controller.state(), OnboardingModelState(install::PickerIdle{largeEntry}));

    test::await(controller.install(smallEntry));
    // Ignored, because a download is running: the state must stay with the small model.
    controller.select(largeEntry);
    EXPECT_EQ(controller.state(), OnboardingModelState(install::Downloading{smallEntry, 0, smallEntry.bytes}));

    send(download::Failed{FailureCategory::network});
    // The failure ended the download, so a selection counts again and replaces the failure on
    // display.
    controller.select(largeEntry);
    EXPECT_EQ(controller.state(), OnboardingModelState(install::PickerIdle{largeEntry}));
}

TEST_F(InstallControllerTest, ARepickSwapsTheNewModelInBeforeRecordingIt)
{
    const InstalledModel previous = completedModel(largeEntry, large);
    // Makes the large model the current one without an install, which is what turns the next calls
    // into real re-picks.
    installed = previous;

    // Picking the model that is already installed does nothing at all: no download and not even a
    // started event.
    test::await(controller.repick(largeEntry));
    EXPECT_TRUE(downloads.started.isEmpty()) << "the installed model is not downloaded again";
    EXPECT_TRUE(telemetry.events.isEmpty());

    test::await(controller.repick(smallEntry));
    const InstalledModel model = completedModel(smallEntry, small);
    send(download::Completed{model});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<install::Installed>(controller.state()); }, 5000));

    // Unlike a first install, a re-pick hands the new file to the loader, exactly once and by its
    // installed path.
    EXPECT_EQ(loader.swaps, QStringList{model.installPath});
    EXPECT_EQ(installed, model);
    // With the swap done, the previous model's file is swept, since large-3b is one of the
    // catalogueIds.
    EXPECT_EQ(filesInModelDir(), QStringList{"small-1b.gguf"});
    // The order is part of the check: the re-pick's own events enclose those of the ordinary
    // install.
    EXPECT_EQ(eventNames(), (QStringList{"settings_model_repick_started", "model_download_started",
                                         "model_download_completed", "model_picked",
                                         "settings_model_repick_completed"}));
    EXPECT_EQ(telemetry.events[0].properties, (QVariantMap{{"from_model_id", largeEntry.id}, {"to_model_id", smallEntry.id}}));
    EXPECT_EQ(telemetry.events[4].properties.value("from_model_id"), largeEntry.id);
}

TEST_F(InstallControllerTest, ARepickWhoseFileWillNotLoadKeepsThePreviousModel)
{
    const InstalledModel previous = completedModel(largeEntry, large);
    installed = previous;
    // Stored in the preferences as well, because the test must show that neither of the two
    // records moves to the new model.
    preferences.setInstalledModel(previous);
    // Every byte arrives and the download completes; only the loader's swap fails. That is why the
    // category is unknown rather than network or integrity.
    loader.failSwaps = true;

    test::await(controller.repick(smallEntry));
    const InstalledModel model = completedModel(smallEntry, small);
    send(download::Completed{model});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<install::InstallFailed>(controller.state()); }, 5000));

    EXPECT_EQ(controller.state(), OnboardingModelState(install::InstallFailed{smallEntry, FailureCategory::unknown}));
    EXPECT_EQ(installed, previous);
    EXPECT_EQ(preferences.getInstalledModel(), previous);
    // Both files stay: the old one is still in use, and the newly downloaded one is not removed
    // either.
    EXPECT_EQ(filesInModelDir(), (QStringList{"large-3b.gguf", "small-1b.gguf"})) << "nothing is swept";
    EXPECT_EQ(telemetry.count(QStringLiteral("settings_model_repick_completed")), 0);
}

TEST_F(InstallControllerTest, ARepickWithoutAnInstalledModelComesFromNone)
{
    test::await(controller.repick(smallEntry));
    // Stops the test before events[0] would read from an empty list.
    ASSERT_FALSE(telemetry.events.isEmpty());
    EXPECT_EQ(telemetry.events[0].properties.value("from_model_id"), QStringLiteral("none"));
}

TEST_F(InstallControllerTest, AnInstallStartedWhileARepickRunsLeavesTheRepickItsSwap)
{
    installed = completedModel(largeEntry, large);
    test::await(controller.repick(smallEntry));
    // The refused install must not make the controller forget that a re-pick is running. Were it
    // treated as a plain first install from here on, the model would be recorded without a swap.
    test::await(controller.install(largeEntry)); // refused: the re-pick goes on

    send(download::Completed{completedModel(smallEntry, small)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<install::Installed>(controller.state()); }, 5000));
    EXPECT_EQ(loader.swaps.size(), 1) << "the re-pick's model must replace the loaded one";
}

TEST_F(InstallControllerTest, AutoAdoptTakesTheFirstFileWhoseSizeAndDigestMatch)
{
    ModelCatalog catalog{{smallEntry, largeEntry}};
    // 32 bytes long, against 22 and 42 in the catalogue, so its size rules it out.
    writeFile(QStringLiteral("unrelated.gguf"), QByteArray("no catalogue entry has this size"));
    // Still 42 bytes, like the large model, but the sixth byte is changed. The size matches and
    // only the digest can reject it.
    QByteArray tampered = large;
    tampered[5] = 'X';
    writeFile(QStringLiteral("tampered.gguf"), tampered);
    EXPECT_EQ(test::await(controller.tryAutoAdopt(catalog)), std::nullopt);
    EXPECT_EQ(installed, std::nullopt);

    // The file is recognised by its content, as its name has nothing to do with the entry's id.
    // The two files that do not match are still in the folder and must be passed over.
    writeFile(QStringLiteral("renamed by the user.gguf"), small);
    const std::optional<InstalledModel> adopted = test::await(controller.tryAutoAdopt(catalog));
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->modelId, smallEntry.id);
    // The file is adopted where it lies and keeps its name.
    EXPECT_EQ(adopted->installPath, modelDir + QStringLiteral("/renamed by the user.gguf"));
    EXPECT_EQ(adopted->sha256, smallEntry.sha256);
    EXPECT_EQ(adopted->installedAt, adopted->lastVerifiedAt);
    EXPECT_EQ(installed, adopted);
    EXPECT_EQ(preferences.getInstalledModel(), adopted);
    EXPECT_EQ(controller.state(), OnboardingModelState(install::Installed{}));
    EXPECT_EQ(telemetry.events.last().properties, (QVariantMap{{"model_id", smallEntry.id}, {"via_auto_adopt", true}}));
    EXPECT_EQ(filesInModelDir().size(), 3) << "adopting sweeps nothing";
}

// The user's own file is never the sweep's: not when it lies in the model folder and a catalogue
// model replaces it, nor when it was picked through a link to the folder under a download's name.
TEST_F(InstallControllerTest, TheUsersOwnModelFileSurvivesTheSweep)
{
    writeFile(QStringLiteral("mine.gguf"), large);
    // An empty result means the file was accepted; a value would be the reason it was not.
    ASSERT_EQ(test::await(controller.useOwnModelFile(modelDir + QStringLiteral("/mine.gguf"))), std::nullopt);
    test::await(controller.install(smallEntry));
    send(download::Completed{completedModel(smallEntry, small)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<install::Installed>(controller.state()); }, 5000));
    EXPECT_EQ(filesInModelDir(), (QStringList{"mine.gguf", "small-1b.gguf"}));

    // The link lies beside the model folder, not in it, so it does not show up in filesInModelDir.
    const QString link = dir.filePath(QStringLiteral("link to models"));
    ASSERT_TRUE(QFile::link(modelDir, link));
    // The picked path and the catalogue model's path are spelled differently but lead to one file.
    // A sweep that compared only the text of the paths would take small-1b.gguf for an old
    // download and delete the file just chosen.
    ASSERT_EQ(test::await(controller.useOwnModelFile(link + QStringLiteral("/small-1b.gguf"))), std::nullopt);
    // The path is kept as the user picked it, with the link unresolved.
    EXPECT_EQ(installed->installPath, link + QStringLiteral("/small-1b.gguf"));
    EXPECT_EQ(filesInModelDir(), (QStringList{"mine.gguf", "small-1b.gguf"}));
}

TEST_F(InstallControllerTest, TheRecoveryScreenReportsItsCause)
{
    // Each cause is reported once and in call order, under the snake_case name listed below.
    controller.notifyRecoveryShown(RecoveryCause::missing);
    controller.notifyRecoveryShown(RecoveryCause::sizeMismatch);
    controller.notifyRecoveryShown(RecoveryCause::hashMismatch);
    QStringList causes;
    for (const auto &event : telemetry.events)
        causes.append(event.properties.value("cause").toString());
    EXPECT_EQ(causes, (QStringList{"missing", "size_mismatch", "hash_mismatch"}));
}

} // namespace
