/*
 * Builds AppContainer from different AppEnvironment values and checks which services come out. An
 * environment is filled in first and then moved into the container, so whatever a test needs later
 * is kept in a variable of its own. The tests cover single instances, a missing preference store,
 * strategies that look up the installed model on each call, and a replaced catalogue and memory
 * size. Asynchronous results are fetched with test::await or by waiting on the event loop.
 */
#include "presentation/providers/appcontainer.h"

#include "core/enhancement/enhancementstrategy.h"
#include "core/inference/inferenceerrors.h"
#include "core/models/hardwareeligibility.h"
#include "core/models/installedmodel.h"
#include "core/preferences/preferencesservice.h"
#include "core/title/titlestrategy.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"
#include "data/repositories/promptrepository.h"
#include "presentation/providers/installedmodelstate.h"
#include "presentation/providers/promptlibrarystate.h"
#include "await.h"
#include "recordingtelemetrysink.h"
#include "fakeclock.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillon;

TEST(AppContainer, BuildsItsServicesOnceAgainstTheGivenFolders)
{
    QTemporaryDir dir;
    AppEnvironment environment;
    environment.clock = std::make_shared<test::FakeClock>();
    environment.dataDirectory = dir.filePath(QStringLiteral("data/Quillon"));
    environment.preferences = std::make_shared<PreferencesService>(dir.filePath(QStringLiteral("preferences.ini")));
    // The test keeps its own pointer to the sink, because environment is emptied by the move below
    // and the counts are read after that.
    auto telemetry = std::make_shared<test::RecordingTelemetrySink>();
    environment.telemetry = telemetry;
    // Has to happen before the move, while environment still holds the store.
    environment.preferences->setThemeOption(QStringLiteral("dark_minimal"));

    AppContainer container(std::move(environment));

    // The same address from two calls means one shared object and not a new one per call.
    EXPECT_EQ(&container.promptRepository(), &container.promptRepository());
    EXPECT_EQ(&container.library(), &container.library());
    // A real write proves that the repository works and that the missing data folder was created,
    // as the next check on the database file shows.
    const auto id = test::await(container.promptRepository().createPrompt(QStringLiteral("Hello"), QString()));
    ASSERT_TRUE(id.isSuccess()) << qPrintable(id.toString());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("data/Quillon/quillon.db"))));

    // Settings come from the injected store.
    EXPECT_EQ(container.theme().option(), QStringLiteral("dark_minimal"));
    EXPECT_TRUE(container.theme().isDarkMode());

    // The library is prepared off the UI thread; the search is ranked, and reported, once it is.
    container.library().setSearchQuery(QStringLiteral("hel"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return telemetry->count(QStringLiteral("prompt_searched")) > 0; }, 5000));
}

TEST(AppContainer, WorksWithoutAPreferenceStore)
{
    // Only the data folder is set, so the other members keep their defaults and the preferences
    // pointer stays null.
    QTemporaryDir dir;
    AppEnvironment environment;
    environment.dataDirectory = dir.path();

    AppContainer container(std::move(environment));

    EXPECT_EQ(container.preferences(), nullptr);
    EXPECT_EQ(container.theme().option(), QStringLiteral("system"));
}

// The strategies reach the model through the container's one loader, which reads the installed
// model at the moment it is asked: nothing installed, then a record whose file is missing.
TEST(AppContainer, StrategiesShareTheLoaderThatReadsTheInstalledModelWhenAsked)
{
    QTemporaryDir dir;
    AppEnvironment environment;
    environment.dataDirectory = dir.path();
    AppContainer container(std::move(environment));
    EXPECT_EQ(&container.modelLoader(), &container.modelLoader());
    EXPECT_EQ(&container.titleStrategy(), &container.titleStrategy());

    // Awaits a task and returns the cause of its ModelNotAvailableException. Any other exception
    // passes through and fails the test.
    const auto causeOf = [](auto task) {
        try {
            (void)test::await(std::move(task));
        } catch (const ModelNotAvailableException &e) {
            return e.cause();
        }
        return ModelNotAvailableCause::hashMismatch; // never raised by the loader: marks "no failure"
    };
    // Nothing has been recorded as installed yet, so the loader stops before it looks for a file.
    EXPECT_EQ(causeOf(container.titleStrategy().generateTitle(QStringLiteral("Hello"))),
              ModelNotAvailableCause::notInstalled);

    // A complete enough record whose file is never created. It is set after the title strategy has
    // already failed once, so an answer remembered from that call would show up as notInstalled
    // again.
    InstalledModel gone;
    gone.modelId = QStringLiteral("gone");
    gone.installPath = dir.filePath(QStringLiteral("models/gone.gguf"));
    gone.bytes = 10;
    container.installedModel().set(gone);
    EXPECT_EQ(causeOf(container.enhancementStrategy().step(EnhanceConversation(QStringLiteral("Hello")), false, {})),
              ModelNotAvailableCause::missing);
}

namespace {
// Reports a fixed 3 GB, so the eligibility result does not depend on the machine running the test.
class FixedMemory final : public SystemInfo
{
public:
    [[nodiscard]] int totalRamGb() const override { return 3; }
};
} // namespace

TEST(AppContainer, ModelServicesTakeTheEnvironmentsCatalogueAndMachine)
{
    QTemporaryDir dir;
    AppEnvironment bundled;
    bundled.dataDirectory = dir.path();
    AppContainer withBundled(std::move(bundled));
    ASSERT_TRUE(withBundled.modelCatalog().isSuccess());
    // No catalogue document was given, so this entry has to come from the one the application
    // carries.
    EXPECT_TRUE(withBundled.modelCatalog().value().findById(QStringLiteral("qwen-2_5-0_5b")).has_value());
    EXPECT_EQ(withBundled.modelsDirectory(), dir.path() + QStringLiteral("/models"));
    EXPECT_EQ(&withBundled.modelDownloadService(), &withBundled.modelDownloadService());

    AppEnvironment injected;
    injected.dataDirectory = dir.path();
    injected.modelCatalogDocument = R"({"schema_version": 3, "entries": []})";
    injected.systemInfo = std::make_shared<FixedMemory>();
    AppContainer withInjected(std::move(injected));
    // A bad catalogue comes back as a failed result; building the container does not throw.
    ASSERT_TRUE(withInjected.modelCatalog().isFailure());
    EXPECT_EQ(withInjected.modelCatalog().error().message(),
              "Catalog schema_version 3 is newer than supported (1). Update the app.");
    ModelCatalogEntry needsFour;
    needsFour.minRamGb = 4;
    // The entry asks for 4 GB and the machine has 3, giving {4, 3}. The check works even though
    // this container's catalogue failed to load.
    EXPECT_EQ(withInjected.hardwareChecker().reasonNotEligible(needsFour), (HardwareIneligibility{4, 3}));
}
