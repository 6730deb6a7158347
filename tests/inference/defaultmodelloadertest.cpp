/*
 * Checks when DefaultModelLoader loads, shares, replaces or refuses a model, without running
 * llama.cpp. Real files in a temporary folder go through DefaultFilesystem, while FakeEngine
 * counts loads and can hold or fail them. Tests usually set `installed`, build a loader, start
 * calls and then compare results with the engine's counters. For overlapping calls the order
 * matters: a load has to be waiting at the gate before the test opens it, because the gate's
 * signal is not remembered.
 */
#include "core/inference/defaultmodelloader.h"
#include "core/inference/filesystem.h"
#include "core/inference/inferenceerrors.h"
#include "core/inference/modelengine.h"

#include "await.h"
#include "gate.h"

#include <QCoroSignal>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillon {
namespace {

// Carries the file path as its only content, so a test can tell from a handle which model was
// loaded.
struct NamedHandle final : ModelHandle
{
    explicit NamedHandle(QString file) : path(std::move(file)) {}
    QString path;
};

// Loads nothing; counts loads, how many overlap, and can hold them at a gate or fail them.
class FakeEngine final : public ModelEngine
{
public:
    QCoro::Task<std::shared_ptr<ModelHandle>> load(InstalledModel model) override
    {
        ++loads;
        // `running` is raised before the comparison, so two loads held together give 2, while
        // loads that follow one another leave the maximum at 1.
        maxOverlap = std::max(maxOverlap, ++running);
        // The flag is read only on entry. Clearing it lets later loads pass but does not release
        // one already waiting; that takes gate.open().
        if (holdLoads)
            co_await qCoro(&gate, &test::Gate::opened);
        // Lowered before the failure check, so a load that throws does not count as still running
        // and distort the overlap seen by the next one.
        --running;
        if (failingPath == model.installPath)
            throw std::runtime_error("llama.cpp refused the file");
        std::shared_ptr<ModelHandle> handle = std::make_shared<NamedHandle>(model.installPath);
        co_return handle;
    }
    QCoro::Task<void> unload(std::shared_ptr<ModelHandle> handle) override
    {
        // Keeping the handle holds the object alive, so comparing its pointer later cannot match a
        // new object at a reused address.
        unloaded.push_back(handle);
        co_return;
    }

    test::Gate gate;
    bool holdLoads = false;
    QString failingPath;
    int loads = 0;
    int running = 0;
    int maxOverlap = 0;
    std::vector<std::shared_ptr<ModelHandle>> unloaded;
};

QString pathOf(const LoadedModel &model)
{
    // The unchecked cast is valid because FakeEngine creates nothing but NamedHandle; a handle of
    // another type would make this undefined behaviour.
    return static_cast<const NamedHandle &>(*model.modelHandle).path;
}

class DefaultModelLoaderTest : public ::testing::Test
{
protected:
    // A model file of the given size, recorded as `recorded` bytes.
    InstalledModel writeModel(const QString &name, qint64 size, std::optional<qint64> recorded = std::nullopt)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The data is sure to be on disk only when `file` is closed by its destructor on return,
        // which is before a loader can look at the size.
        file.write(QByteArray(size, 'g'));
        InstalledModel model;
        model.modelId = name;
        model.installPath = path;
        model.bytes = recorded.value_or(size);
        return model;
    }

    DefaultModelLoader makeLoader()
    {
        // The callback captures the fixture, so the loader must not outlive the test. Returning
        // the loader directly as a temporary needs neither a copy nor a move.
        return DefaultModelLoader(
            [this]() -> QCoro::Task<std::optional<InstalledModel>> {
                ++installedReads;
                // Returning a local copy leaves `installed` intact for later reads, both by the
                // loader and by the test itself.
                std::optional<InstalledModel> current = installed;
                co_return current;
            },
            std::make_shared<DefaultFilesystem>(), engine);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::optional<InstalledModel> installed;
    int installedReads = 0;
};

TEST_F(DefaultModelLoaderTest, LoadsOnceAndKeepsTheModelEvenWhenItsFileGoes)
{
    installed = writeModel(QStringLiteral("a.gguf"), 16);
    DefaultModelLoader loader = makeLoader();

    const LoadedModel first = test::await(loader.requireLoaded());
    // With the file gone, the second call can succeed only by returning the model already held;
    // the single read of the record shows that it is not looked up again either.
    QFile::remove(installed->installPath);
    const LoadedModel second = test::await(loader.requireLoaded());

    EXPECT_EQ(first, second);
    EXPECT_EQ(engine->loads, 1);
    EXPECT_EQ(installedReads, 1);
}

struct Unavailable
{
    const char *name;
    ModelNotAvailableCause cause;
    bool installed;
    qint64 fileSize; // -1: no file
    qint64 recordedBytes;
};

void PrintTo(const Unavailable &c, std::ostream *os)
{
    *os << c.name;
}

class DefaultModelLoaderRefusalTest : public DefaultModelLoaderTest, public ::testing::WithParamInterface<Unavailable>
{
};

TEST_P(DefaultModelLoaderRefusalTest, RefusesWithTheCauseAndTheRecordAndLoadsNothing)
{
    const Unavailable &c = GetParam();
    std::optional<InstalledModel> record;
    if (c.installed) {
        // A negative size skips writeModel, so the record points to a path where no file exists.
        // Otherwise file and record sizes are set separately, such as 31 bytes on disk against 32
        // recorded.
        record = c.fileSize >= 0 ? writeModel(QStringLiteral("m.gguf"), c.fileSize, c.recordedBytes)
                                 : InstalledModel{QStringLiteral("m.gguf"), dir.filePath(QStringLiteral("m.gguf")), {},
                                                  {}, c.recordedBytes, {}};
    }
    installed = record;
    DefaultModelLoader loader = makeLoader();

    try {
        (void)test::await(loader.requireLoaded());
        FAIL() << "no exception";
    } catch (const ModelNotAvailableException &e) {
        EXPECT_EQ(e.cause(), c.cause);
        EXPECT_EQ(e.lastKnown(), record);
    }
    // The refusal has to come before the engine is asked, since even a failing load would raise
    // this counter.
    EXPECT_EQ(engine->loads, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, DefaultModelLoaderRefusalTest,
    ::testing::Values(Unavailable{"NothingInstalled", ModelNotAvailableCause::notInstalled, false, -1, 0},
                      Unavailable{"FileMissing", ModelNotAvailableCause::missing, true, -1, 32},
                      Unavailable{"FileOneByteShort", ModelNotAvailableCause::sizeMismatch, true, 31, 32},
                      Unavailable{"FileOneByteLong", ModelNotAvailableCause::sizeMismatch, true, 33, 32}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(DefaultModelLoaderTest, ConcurrentFirstCallsShareOneLoad)
{
    installed = writeModel(QStringLiteral("a.gguf"), 16);
    DefaultModelLoader loader = makeLoader();
    engine->holdLoads = true;

    // QCoro tasks start running when called, so the first call is already at the gate and the
    // second finds a load under way before open() emits.
    QCoro::Task<LoadedModel> first = loader.requireLoaded();
    QCoro::Task<LoadedModel> second = loader.requireLoaded();
    engine->gate.open();

    EXPECT_EQ(test::await(std::move(first)), test::await(std::move(second)));
    EXPECT_EQ(engine->loads, 1);
}

TEST_F(DefaultModelLoaderTest, ConcurrentCallersShareAFailedLoadAndTheNextCallTriesAgain)
{
    installed = writeModel(QStringLiteral("a.gguf"), 16);
    DefaultModelLoader loader = makeLoader();
    engine->holdLoads = true;
    engine->failingPath = installed->installPath;

    QCoro::Task<LoadedModel> first = loader.requireLoaded();
    QCoro::Task<LoadedModel> second = loader.requireLoaded();
    engine->gate.open();

    EXPECT_THROW((void)test::await(std::move(first)), std::runtime_error);
    EXPECT_THROW((void)test::await(std::move(second)), std::runtime_error);
    EXPECT_EQ(engine->loads, 1);

    // Without clearing the flag, the retry would wait at a gate that nobody opens again.
    engine->holdLoads = false;
    engine->failingPath.clear();
    EXPECT_EQ(pathOf(test::await(loader.requireLoaded())), installed->installPath);
    EXPECT_EQ(engine->loads, 2);
}

TEST_F(DefaultModelLoaderTest, SwapWaitsForTheRunningLoadThenReplacesAndUnloadsIt)
{
    installed = writeModel(QStringLiteral("a.gguf"), 16);
    const InstalledModel next = writeModel(QStringLiteral("b.gguf"), 8);
    DefaultModelLoader loader = makeLoader();
    engine->holdLoads = true;

    QCoro::Task<LoadedModel> first = loader.requireLoaded();
    QCoro::Task<void> swapping = loader.swap(next);
    // Had the swap started loading beside the first load, both would be held here at once.
    engine->holdLoads = false;
    engine->gate.open();
    // The first caller still receives the model it asked for, although a swap is already queued
    // behind its load.
    const LoadedModel old = test::await(std::move(first));
    test::await(std::move(swapping));

    EXPECT_EQ(engine->maxOverlap, 1);
    EXPECT_EQ(pathOf(test::await(loader.requireLoaded())), next.installPath);
    ASSERT_EQ(engine->unloaded.size(), 1u);
    EXPECT_EQ(engine->unloaded.front(), old.modelHandle);
}

TEST_F(DefaultModelLoaderTest, FailedSwapKeepsThePreviousModel)
{
    installed = writeModel(QStringLiteral("a.gguf"), 16);
    DefaultModelLoader loader = makeLoader();
    const LoadedModel old = test::await(loader.requireLoaded());

    const InstalledModel missing{QStringLiteral("gone"), dir.filePath(QStringLiteral("gone.gguf")), {}, {}, 4, {}};
    try {
        test::await(loader.swap(missing));
        FAIL() << "no exception";
    } catch (const ModelNotAvailableException &e) {
        EXPECT_EQ(e.cause(), ModelNotAvailableCause::missing);
        EXPECT_EQ(e.lastKnown(), missing);
    }
    // Fails at a later stage than the missing file: size and record agree, so the loader passes it
    // on and the engine throws. Both failures must leave the old model in place and nothing
    // unloaded.
    const InstalledModel refused = writeModel(QStringLiteral("refused.gguf"), 4);
    engine->failingPath = refused.installPath;
    EXPECT_THROW(test::await(loader.swap(refused)), std::runtime_error);

    EXPECT_EQ(test::await(loader.requireLoaded()), old);
    EXPECT_TRUE(engine->unloaded.empty());
}

} // namespace
} // namespace quillon
