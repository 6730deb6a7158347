// The enhancer's model side on pretrained weights: the catalogue's own file fetched as a user's
// machine fetches it, and enhancements, titles and kept instruction prefixes through the
// application's strategy, runner and loader. Assertions hold for any good model, never for
// one model's wording.
#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementstrategy.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/enhancement/fixedinstructions.h"
#include "core/inference/defaultmodelloader.h"
#include "core/inference/filesystem.h"
#include "core/inference/llamacppinferencerunner.h"
#include "core/inference/llamacppmodelengine.h"
#include "core/inference/llamasession.h"
#include "core/inference/llamathread.h"
#include "core/models/modelcatalog.h"
#include "core/title/localtitlestrategy.h"
#include "core/utils/clock.h"
#include "data/models/defaultmodeldownloadservice.h"
#include "data/models/systemprobes.h"

#include "await.h"
#include "realmodels.h"
#include "stepcheck.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

namespace quillon {
namespace {

// The tests judge what a model writes, not how fast: a loaded machine must not fail them.
constexpr std::chrono::milliseconds turnLimit = 180s;
// Two threads, as on the smallest machine the program is made for.
constexpr int threads = 2;
// Question rounds after which the model is told to finish, as in the enhancement dialog.
constexpr int maxQuestionRounds = 3;

const QStringList modelNames = {QStringLiteral("smollm2-135m"), QStringLiteral("smollm2-360m")};

// ---- the catalogue's own file -------------------------------------------------------------

// The service tells why an attempt failed only in its log; the skip line repeats it.
QString lastAttemptFailure;
void rememberAttemptFailures(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QStringLiteral("failed:")))
        lastAttemptFailure = message.section(QStringLiteral("failed: "), 1);
}

DownloadEvent download(const ModelCatalogEntry &entry, const QString &folder)
{
    DefaultModelDownloadService service(std::make_shared<DefaultDiskInfo>(), [folder] { return std::optional(folder); },
                                        std::make_shared<SystemClock>());
    const std::shared_ptr<ModelDownloadHandle> handle = service.start(entry);
    QSignalSpy events(handle.get(), &ModelDownloadHandle::eventSent);
    QSignalSpy ended(handle.get(), &ModelDownloadHandle::ended);
    EXPECT_TRUE(ended.wait(900'000)) << "the download never ended";
    return events.isEmpty() ? DownloadEvent{download::Failed{}} : events.back().front().value<DownloadEvent>();
}

TEST(CatalogueDownload, TheSmallestEntryArrivesWithTheCataloguesSizeAndDigest)
{
    const Result<ModelCatalog> catalogue = ModelCatalog::loadBundled();
    ASSERT_TRUE(catalogue.isSuccess());
    const ModelCatalogEntry smallest = *std::ranges::min_element(
        catalogue.value().entries, {}, [](const ModelCatalogEntry &entry) { return entry.bytes; });

    // The pinned address first, then the same file on the repository's main branch.
    ModelCatalogEntry onMain = smallest;
    QString path = onMain.downloadUrl.path();
    path.replace(QRegularExpression(QStringLiteral("/resolve/[0-9a-f]{40}/")), QStringLiteral("/resolve/main/"));
    onMain.downloadUrl.setPath(path);

    const QString folder = test::realModelsFolder() + QStringLiteral("/catalogue");
    QStringList refusals;
    const QtMessageHandler previous = qInstallMessageHandler(rememberAttemptFailures);
    for (const ModelCatalogEntry &entry : {smallest, onMain}) {
        lastAttemptFailure.clear();
        const DownloadEvent last = download(entry, folder);
        if (const auto *completed = std::get_if<download::Completed>(&last)) {
            qInstallMessageHandler(previous);
            QFile file(completed->model.installPath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.size(), smallest.bytes);
            QCryptographicHash digest(QCryptographicHash::Sha256);
            ASSERT_TRUE(digest.addData(&file));
            EXPECT_EQ(QString::fromLatin1(digest.result().toHex()), smallest.sha256);
            return;
        }
        refusals.append(QStringLiteral("%1 (%2, %3)")
                            .arg(entry.downloadUrl.toString(), toString(last),
                                 lastAttemptFailure.isEmpty() ? QStringLiteral("no reason logged") : lastAttemptFailure));
    }
    qInstallMessageHandler(previous);
    GTEST_SKIP() << smallest.id.toStdString() << " could not be had: " << refusals.join(QStringLiteral("; ")).toStdString();
}

// ---- the application's model side on each model --------------------------------------------

struct RoughPrompt
{
    const char *kind;
    const char *text;
};

const RoughPrompt roughPrompts[] = {
    {"one line", "write email to my boss saying i need friday off for dentist"},
    {"pasted context",
     "fix this bug, the total is wrong when the cart is empty:\n\n"
     "def total(cart):\n    return sum(item.price for item in cart) / len(cart)\n"},
};

class RealModelTest : public ::testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        model = test::realModel(GetParam());
        QUILLON_SKIP_UNLESS_SERVED(model);
        installed.modelId = model.name;
        installed.installPath = model.path;
        installed.bytes = QFileInfo(model.path).size();
    }

    // Loaded as the application loads it: the instruction prefixes processed after the load,
    // waited for unless asked not to.
    void load(const QString &prefixFolder = {}, bool waitForPrefixes = true)
    {
        auto ready = std::make_shared<QSemaphore>();
        engine = std::make_shared<LlamaCppModelEngine>(
            thread, threads, InstructionPrefixOptions{fixedModelInstructions(), prefixFolder, [ready] { ready->release(); }});
        loader = std::make_shared<DefaultModelLoader>(
            [m = installed]() -> QCoro::Task<std::optional<InstalledModel>> { co_return m; },
            std::make_shared<DefaultFilesystem>(), engine);
        (void)test::await(loader->requireLoaded());
        if (waitForPrefixes)
            ASSERT_TRUE(ready->tryAcquire(1, 300'000)) << "the instruction prefixes were never ready";
    }

    // The first enhancement turn of the first rough prompt; the stats say how much of its prompt
    // was processed.
    std::pair<QString, GenerationStats> enhance(bool reusePrefix)
    {
        auto measured = runner(reusePrefix);
        QSignalSpy ended(measured.get(), &LlamaCppInferenceRunner::turnEnded);
        const QString text = test::await(measured->run(
            enhancementGrammar.toString(), enhancementGrammarRoot.toString(), test::await(loader->requireLoaded()).modelHandle,
            enhancementInstruction.toString(), turnLimit,
            buildTranscript(EnhanceConversation(QString::fromUtf8(roughPrompts[0].text)), false), {}));
        EXPECT_TRUE(ended.count() == 1 || ended.wait(10'000));
        return {text, ended.isEmpty() ? GenerationStats{} : ended.front().front().value<GenerationStats>()};
    }

    std::shared_ptr<LlamaCppInferenceRunner> runner(bool reusePrefix = true)
    {
        return std::make_shared<LlamaCppInferenceRunner>(
            thread, LlamaCppInferenceRunner::Options{reusePrefix, [] { return 7u; }});
    }

    test::RealModel model;
    InstalledModel installed;
    std::shared_ptr<LlamaThread> thread = std::make_shared<LlamaThread>();
    std::shared_ptr<LlamaCppModelEngine> engine;
    std::shared_ptr<DefaultModelLoader> loader;
};

TEST_P(RealModelTest, EveryTurnIsAWellFormedStepAndTheFinalPromptIsUsable)
{
    ASSERT_NO_FATAL_FAILURE(load());
    auto recorder = std::make_shared<test::RecordingRunner>(runner());
    LocalEnhancementStrategy strategy(loader, recorder, turnLimit);
    for (const RoughPrompt &prompt : roughPrompts) {
        SCOPED_TRACE(prompt.kind);
        const QString input = QString::fromUtf8(prompt.text);
        EnhanceConversation conversation(input);
        for (;;) {
            const bool forceFinal = conversation.roundCount() >= maxQuestionRounds;
            const EnhanceStep step = test::await(strategy.step(conversation, forceFinal, {}));
            if (const auto *final = std::get_if<FinalStep>(&step)) {
                std::printf("[final after %d question rounds] %s\n", conversation.roundCount(),
                            qPrintable(final->enhanced));
                const std::optional<QString> unusable = test::unusableBecause(final->enhanced, input);
                EXPECT_EQ(unusable, std::nullopt) << unusable.value_or(QString()).toStdString() << ":\n"
                                                  << final->enhanced.toStdString();
                break;
            }
            ASSERT_FALSE(forceFinal) << "an ask after the order to finish";
            const auto &ask = std::get<AskStep>(step);
            conversation = conversation.withTurn(AskedQuestionsTurn{ask.questions});
            conversation = conversation.withTurn(AnswersTurn{{}, true});
        }
    }
    for (const QString &reply : recorder->replies) {
        const std::optional<QString> malformed = test::malformedBecause(reply);
        EXPECT_EQ(malformed, std::nullopt) << malformed.value_or(QString()).toStdString() << ":\n" << reply.toStdString();
    }
}

TEST_P(RealModelTest, ANewPromptGetsAShortTitleOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(load());
    LocalTitleStrategy titles(loader, runner(), turnLimit);
    const QString content = QStringLiteral(
        "You are a patient maths tutor. Explain to a 12-year-old why dividing by a fraction is the same as "
        "multiplying by its reciprocal, with one worked example using pizza slices.");
    const QString title = test::await(titles.generateTitle(content));
    EXPECT_FALSE(title.trimmed().isEmpty());
    EXPECT_FALSE(title.contains(u'\n')) << title.toStdString();
    EXPECT_FALSE(title.contains(u'{')) << title.toStdString();
    EXPECT_LT(title.size(), content.size() / 2) << title.toStdString();
}

TEST_P(RealModelTest, AKeptInstructionPrefixGivesTheSameFirstTurnAsAFreshContext)
{
    QTemporaryDir prefixes;
    ASSERT_NO_FATAL_FAILURE(load(prefixes.path()));
    const auto [fresh, freshStats] = enhance(false);
    const auto [kept, keptStats] = enhance(true);
    EXPECT_EQ(freshStats.reusedTokens, 0);
    // The instruction alone is over a thousand tokens.
    EXPECT_GT(keptStats.reusedTokens, 1000);
    EXPECT_EQ(kept, fresh);
}

// The next start of the program reads the instructions an earlier one processed back before
// anything else: an enhancement asked for the moment the model is loaded does not process its
// instruction again.
TEST_P(RealModelTest, AfterARunSavedTheInstructionsTheNextStartsFirstEnhancementBeginsFromThem)
{
    QTemporaryDir prefixes;
    const auto savedAt = [&] {
        QList<QDateTime> times;
        for (const QFileInfo &file : QDir(prefixes.path()).entryInfoList(QDir::Files))
            times.append(file.lastModified());
        return times;
    };
    ASSERT_NO_FATAL_FAILURE(load(prefixes.path()));
    const QList<QDateTime> saved = savedAt();
    EXPECT_EQ(saved.size(), static_cast<qsizetype>(fixedModelInstructions().size()));
    loader.reset();
    engine.reset();

    ASSERT_NO_FATAL_FAILURE(load(prefixes.path(), false));
    const auto [text, stats] = enhance(true);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_GT(stats.reusedTokens, 1000);
    // Read back, not processed again and rewritten.
    EXPECT_EQ(savedAt(), saved);
}

INSTANTIATE_TEST_SUITE_P(Models, RealModelTest, ::testing::ValuesIn(modelNames),
                         [](const ::testing::TestParamInfo<QString> &c) {
                             return QString(c.param).replace(u'-', u'_').toStdString();
                         });

} // namespace
} // namespace quillon
