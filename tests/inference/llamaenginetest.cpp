// The engine against real llama.cpp on the tiny generated models. The qwen2 model (152k
// vocabulary, ChatML template, biased to close its JSON) is loaded once for the whole program.
#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementstrategy.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/enhancement/fixedinstructions.h"
#include "core/enhancement/stepparser.h"
#include "core/enhancement/tolerantjson.h"
#include "core/inference/defaultmodelloader.h"
#include "core/inference/filesystem.h"
#include "core/inference/inferenceerrors.h"
#include "core/inference/instructionprefixstore.h"
#include "core/inference/llamacppinferencerunner.h"
#include "core/inference/llamacppmodelengine.h"
#include "core/inference/llamasession.h"
#include "core/inference/llamathread.h"
#include "core/title/localtitlestrategy.h"
#include "core/title/titlegeneration.h"

#include "await.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace quillon {
namespace {

// Generous: in a Debug build llama.cpp itself is unoptimised and a turn takes seconds.
constexpr std::chrono::milliseconds turnLimit = 120s;

InstalledModel tinyModel(const char *file)
{
    const QString path = QStringLiteral(QUILLON_TINY_MODELS_DIR "/") + QString::fromUtf8(file);
    InstalledModel model;
    model.modelId = QFileInfo(path).baseName();
    model.installPath = path;
    model.bytes = QFileInfo(path).size();
    return model;
}

// One worker, one engine and the qwen2 model for every suite of the program.
class SharedEngine : public ::testing::Environment
{
public:
    void SetUp() override
    {
        thread = std::make_shared<LlamaThread>();
        engine = std::make_shared<LlamaCppModelEngine>(thread);
        qwen2 = test::await(engine->load(tinyModel("tiny-qwen2.gguf")));
    }
    void TearDown() override
    {
        qwen2.reset();
        engine.reset();
        thread.reset();
    }

    static inline std::shared_ptr<LlamaThread> thread;
    static inline std::shared_ptr<LlamaCppModelEngine> engine;
    static inline std::shared_ptr<ModelHandle> qwen2;
};

const auto *const kSharedEngine = ::testing::AddGlobalTestEnvironment(new SharedEngine);

class LlamaEngineTest : public ::testing::Test
{
protected:
    static inline const std::shared_ptr<LlamaThread> &thread = SharedEngine::thread;
    static inline const std::shared_ptr<LlamaCppModelEngine> &engine = SharedEngine::engine;
    static inline const std::shared_ptr<ModelHandle> &qwen2 = SharedEngine::qwen2;

    // The cheapest whole turn: proves the worker and the model still work.
    static QString quickTurn()
    {
        return test::await(runner(9)->run(QStringLiteral("root ::= \"ok\"\n"), QStringLiteral("root"), qwen2,
                                          QStringLiteral("Answer."), turnLimit, QStringLiteral("Hi"), {}));
    }

    static std::unique_ptr<LlamaCppInferenceRunner> runner(uint32_t seed, bool reusePrefix = true)
    {
        return std::make_unique<LlamaCppInferenceRunner>(
            thread, LlamaCppInferenceRunner::Options{reusePrefix, [seed] { return seed; }});
    }

    static QString runEnhancementTurn(InferenceRunner &runner, const QString &prompt)
    {
        QString grammar = enhancementGrammar.toString();
        QString root = enhancementGrammarRoot.toString();
        QString instruction = enhancementInstruction.toString();
        QString transcript = buildTranscript(EnhanceConversation(prompt), false);
        return test::await(
            runner.run(std::move(grammar), std::move(root), qwen2, std::move(instruction), turnLimit, std::move(transcript), {}));
    }
};

TEST_F(LlamaEngineTest, EnhancementTurnsAreAlwaysOneAskOrFinalObject)
{
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(seed);
        const QString reply = runEnhancementTurn(*runner(seed), QStringLiteral("Improve this email"));

        // The grammar ends the reply with its object: nothing may follow the closing brace.
        ASSERT_TRUE(reply.endsWith(u'}')) << reply.toStdString();
        const std::optional<QJsonValue> decoded = decodeTolerantJson(reply);
        ASSERT_TRUE(decoded && decoded->isObject()) << reply.toStdString();
        const QString action = decoded->toObject().value(u"action").toString();
        EXPECT_TRUE(action == u"ask" || action == u"final") << reply.toStdString();

        // Whatever random weights write, the grammar leaves no blank prompt or question either.
        const EnhanceStep step = parseEnhanceStep(reply, false);
        EXPECT_FALSE(std::holds_alternative<UnusableReply>(step)) << reply.toStdString();
    }
}

// After "Just enhance it" the round is forced: on the real engine it must end in a prompt, for
// seeds whose replies under the whole grammar ask again or leave the prompt empty.
TEST_F(LlamaEngineTest, AForcedFinishEndsInAPrompt)
{
    struct LoadedTinyModel final : ModelLoader
    {
        QCoro::Task<LoadedModel> requireLoaded() override
        {
            LoadedModel model{SharedEngine::qwen2};
            co_return model;
        }
        QCoro::Task<void> swap(InstalledModel) override { co_return; }
    };
    const ClarifyingQuestion tone{QStringLiteral("q1"), QStringLiteral("Which tone?"), std::nullopt};
    const EnhanceConversation skipped
        = EnhanceConversation(QStringLiteral("write a short note to my team about the release moving to friday"))
              .withTurn(AskedQuestionsTurn{{tone}})
              .withTurn(AnswersTurn{{}, true});
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        LocalEnhancementStrategy strategy(std::make_shared<LoadedTinyModel>(), runner(seed), turnLimit);
        const EnhanceStep step = test::await(strategy.step(skipped, true, {}));
        const auto *unusable = std::get_if<UnusableReply>(&step);
        ASSERT_FALSE(unusable) << unusable->reason.toStdString() << ": " << unusable->reply.toStdString();
        ASSERT_TRUE(std::holds_alternative<FinalStep>(step)) << "an ask while finishing was forced";
        EXPECT_FALSE(std::get<FinalStep>(step).enhanced.trimmed().isEmpty());
    }
}

TEST_F(LlamaEngineTest, TitleRepliesKeepToTheTitleGrammar)
{
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(seed);
        QString grammar = titleGrammar.toString();
        QString root = titleGrammarRoot.toString();
        QString instruction = titleInstruction.toString();
        QString content = buildTitleUserPrompt(QStringLiteral("Summarise the attached meeting notes as bullet points."));
        const QString reply = test::await(runner(seed)->run(std::move(grammar), std::move(root), qwen2,
                                                            std::move(instruction), turnLimit, std::move(content), {}));

        const auto characters = reply.toUcs4();
        EXPECT_GE(characters.size(), 1);
        EXPECT_LE(characters.size(), 48);
        for (const char32_t c : characters)
            EXPECT_FALSE(c == U'\n' || c == U'\r' || c == U'`' || c == U'"') << reply.toStdString();
    }
}

TEST_F(LlamaEngineTest, TimeLimitFailsTheTurnAndStopsGeneration)
{
    // No end of generation is allowed before 400 letters, far more than fit in the time limit.
    QString grammar = QStringLiteral("root ::= [a-z]{400}\n");
    QString root = QStringLiteral("root");
    QString system = QStringLiteral("Write letters.");
    QString user = QStringLiteral("Go.");
    auto slow = runner(3);
    QSignalSpy ended(slow.get(), &LlamaCppInferenceRunner::turnEnded);

    try {
        (void)test::await(slow->run(std::move(grammar), std::move(root), qwen2, std::move(system), 150ms, std::move(user), {}));
        FAIL() << "the turn finished within the limit";
    } catch (const InferenceTimeoutException &e) {
        EXPECT_EQ(e.timeout(), 150ms);
        EXPECT_EQ(e.toString(), u"InferenceTimeoutException(timeout=0:00:00.150000)");
    }

    ASSERT_TRUE(ended.count() > 0 || ended.wait(10'000));
    const auto stats = ended.front().front().value<GenerationStats>();
    EXPECT_TRUE(stats.stopped);
    EXPECT_LT(stats.generatedTokens, 400);
    // The worker is free again for the next turn.
    EXPECT_EQ(quickTurn(), u"ok");
}

// Closing or replacing the enhancement view abandons its turn: the model must stop at once, and
// the next turn, which waited behind it for longer than its own limit, still gets its full time.
TEST_F(LlamaEngineTest, AnAbandonedTurnStopsAndTheNextOnesLimitStartsWhenTheWorkerTakesIt)
{
    auto abandoned = runner(5);
    QSignalSpy abandonedEnded(abandoned.get(), &LlamaCppInferenceRunner::turnEnded);
    std::stop_source leave;
    std::exception_ptr abandonedError;
    // Never allowed to end: the turn runs until it is stopped.
    QString grammar = QStringLiteral("root ::= [a-z] root\n");
    QString root = QStringLiteral("root");
    QString system = QStringLiteral("Write letters.");
    QString user = QStringLiteral("Go.");
    auto watch = [](QCoro::Task<QString> task, std::exception_ptr &error) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    auto abandonedTurn = watch(abandoned->run(std::move(grammar), std::move(root), qwen2, std::move(system), turnLimit,
                                              std::move(user), leave.get_token()),
                               abandonedError);

    // The next turn waits behind it for longer than its own limit, then the view goes.
    constexpr auto nextLimit = 1500ms;
    QTimer::singleShot(2 * nextLimit, [&] { leave.request_stop(); });
    EXPECT_EQ(test::await(runner(9)->run(QStringLiteral("root ::= \"ok\"\n"), QStringLiteral("root"), qwen2,
                                         QStringLiteral("Answer."), nextLimit, QStringLiteral("Hi"), {})),
              u"ok");

    ASSERT_TRUE(abandonedTurn.isReady());
    ASSERT_TRUE(abandonedError);
    EXPECT_THROW(std::rethrow_exception(abandonedError), InferenceErrorException);
    ASSERT_EQ(abandonedEnded.count(), 1);
    const auto stats = abandonedEnded.front().front().value<GenerationStats>();
    EXPECT_TRUE(stats.stopped);
}

// Under the title grammar a reply is at most 48 characters, so the turns stay short whatever the
// random weights write; the long enhancement instruction is the prefix the two turns share.
TEST_F(LlamaEngineTest, ReusedPrefixGivesTheSameTurnAsAFreshContext)
{
    const auto boundedTurn = [](InferenceRunner &runner, const char *prompt) {
        QString grammar = titleGrammar.toString();
        QString root = titleGrammarRoot.toString();
        QString instruction = enhancementInstruction.toString();
        QString transcript = buildTranscript(EnhanceConversation(QString::fromUtf8(prompt)), false);
        return test::await(runner.run(std::move(grammar), std::move(root), qwen2, std::move(instruction), turnLimit,
                                      std::move(transcript), {}));
    };
    auto reusing = runner(11);
    QSignalSpy ended(reusing.get(), &LlamaCppInferenceRunner::turnEnded);
    (void)boundedTurn(*reusing, "Write a cover letter");
    const QString withReuse = boundedTurn(*reusing, "Summarise this article");
    ASSERT_TRUE(ended.count() == 2 || ended.wait(10'000));
    const auto second = ended.at(1).front().value<GenerationStats>();
    // Everything up to the user's words comes from the cache: the whole instruction at least.
    EXPECT_GT(second.reusedTokens, second.promptTokens * 9 / 10);

    const QString fresh = boundedTurn(*runner(11, false), "Summarise this article");
    EXPECT_EQ(withReuse, fresh);
}

// The processed instruction of each fixed system message is kept beside the turns, saved, and
// read back by the next process: every path must give the turn a turn with nothing kept gives,
// on the 16-bit and the 8-bit model, with the weights repacked for this processor and as stored
// (what processors without those kernels run).
struct PrefixCase
{
    const char *name;
    const char *file;
    LlamaSession::WeightKernels kernels;
};

void PrintTo(const PrefixCase &c, std::ostream *os)
{
    *os << c.name;
}

class InstructionPrefixTest : public LlamaEngineTest, public ::testing::WithParamInterface<PrefixCase>
{
protected:
    struct Loaded
    {
        std::shared_ptr<LlamaCppModelEngine> engine;
        std::shared_ptr<ModelHandle> handle;
    };

    // A model loaded as the application loads it, once its instruction prefixes are ready.
    Loaded loadWithPrefixes(const InstalledModel &model = tinyModel(GetParam().file))
    {
        auto ready = std::make_shared<QSemaphore>();
        InstructionPrefixOptions prefixes{fixedModelInstructions(), dir.filePath(QStringLiteral("prefixes")),
                                          [ready] { ready->release(); }};
        auto prefixEngine = std::make_shared<LlamaCppModelEngine>(thread, 0, prefixes, GetParam().kernels);
        std::shared_ptr<ModelHandle> handle = test::await(prefixEngine->load(model));
        EXPECT_TRUE(ready->tryAcquire(1, 120'000));
        return {prefixEngine, handle};
    }

    static QString enhance(const std::shared_ptr<ModelHandle> &model, InferenceRunner &runner)
    {
        QString grammar = enhancementGrammar.toString();
        QString root = enhancementGrammarRoot.toString();
        QString instruction = enhancementInstruction.toString();
        QString transcript = buildTranscript(EnhanceConversation(QStringLiteral("Improve this email")), false);
        return test::await(runner.run(std::move(grammar), std::move(root), model, std::move(instruction), turnLimit,
                                      std::move(transcript), {}));
    }

    static void generateTitle(const std::shared_ptr<ModelHandle> &model)
    {
        QString grammar = titleGrammar.toString();
        QString root = titleGrammarRoot.toString();
        QString instruction = titleInstruction.toString();
        QString content = buildTitleUserPrompt(QStringLiteral("Summarise the attached meeting notes."));
        (void)test::await(runner(4)->run(std::move(grammar), std::move(root), model, std::move(instruction), turnLimit,
                                         std::move(content), {}));
    }

    // The enhancement turn on this model; the stats say how much of its prompt was processed.
    std::pair<QString, GenerationStats> enhanceAndMeasure(const std::shared_ptr<ModelHandle> &model)
    {
        auto measured = runner(seed);
        QSignalSpy ended(measured.get(), &LlamaCppInferenceRunner::turnEnded);
        const QString text = enhance(model, *measured);
        EXPECT_TRUE(ended.count() == 1 || ended.wait(10'000));
        return {text, ended.isEmpty() ? GenerationStats{} : ended.front().front().value<GenerationStats>()};
    }

    static size_t enhancementPrefixLength(const std::shared_ptr<ModelHandle> &model)
    {
        return std::dynamic_pointer_cast<LlamaSession>(model)->instructionPrefixes().front().tokens.size();
    }

    // The saved enhancement prefix's key, for the model file as it is now and the build of this
    // loaded model.
    static InstructionPrefixKey enhancementKey(const std::shared_ptr<ModelHandle> &model,
                                               const QString &modelPath = tinyModel(GetParam().file).installPath)
    {
        const LlamaSession::FixedInstruction enhancement = fixedModelInstructions().front();
        return {modelFileIdentity(modelPath), std::dynamic_pointer_cast<LlamaSession>(model)->cacheIdentity(),
                enhancement.systemMessage, enhancement.userOpening};
    }

    QString enhancementFile(const std::shared_ptr<ModelHandle> &model) const
    {
        return InstructionPrefixStore(dir.filePath(QStringLiteral("prefixes"))).filePath(enhancementKey(model));
    }

    static constexpr uint32_t seed = 21;
    QTemporaryDir dir;
};

TEST_P(InstructionPrefixTest, TurnsFromAKeptSavedOrRebuiltPrefixMatchATurnWithNothingKept)
{
    // First run: the prefixes are processed in the background and saved.
    Loaded first = loadWithPrefixes();
    const QString file = enhancementFile(first.handle);
    const size_t prefixLength = enhancementPrefixLength(first.handle);
    // The instruction and the opening words of the transcript.
    ASSERT_GT(prefixLength, 1000u);
    ASSERT_TRUE(QFileInfo::exists(file));
    const QString fresh = enhance(first.handle, *runner(seed, false));
    ASSERT_FALSE(fresh.isEmpty());
    auto [kept, keptStats] = enhanceAndMeasure(first.handle);
    EXPECT_EQ(kept, fresh);
    EXPECT_GE(keptStats.reusedTokens, static_cast<int>(prefixLength));

    // A title in between no longer costs the next enhancement its instruction.
    generateTitle(first.handle);
    auto [afterTitle, afterTitleStats] = enhanceAndMeasure(first.handle);
    EXPECT_EQ(afterTitle, fresh);
    EXPECT_GE(afterTitleStats.reusedTokens, static_cast<int>(prefixLength));
    test::await(first.engine->unload(first.handle));

    // Next run: the saved prefix is read back, not processed again.
    const QDateTime savedAt = QFileInfo(file).lastModified();
    Loaded second = loadWithPrefixes();
    EXPECT_EQ(QFileInfo(file).lastModified(), savedAt);
    auto [restored, restoredStats] = enhanceAndMeasure(second.handle);
    EXPECT_EQ(restored, fresh);
    EXPECT_GE(restoredStats.reusedTokens, static_cast<int>(prefixLength));
    test::await(second.engine->unload(second.handle));

    // A damaged file is not trusted: the prefix is processed again and the file rewritten.
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadWrite));
    QByteArray content = saved.readAll();
    content[content.size() / 2] = static_cast<char>(content[content.size() / 2] ^ 0x20);
    saved.seek(0);
    saved.write(content);
    saved.close();
    Loaded third = loadWithPrefixes();
    EXPECT_TRUE(InstructionPrefixStore(dir.filePath(QStringLiteral("prefixes"))).load(enhancementKey(third.handle)));
    auto [rebuilt, rebuiltStats] = enhanceAndMeasure(third.handle);
    EXPECT_EQ(rebuilt, fresh);
    EXPECT_GE(rebuiltStats.reusedTokens, static_cast<int>(prefixLength));
    test::await(third.engine->unload(third.handle));
}

// The saved prefix is found by what the file system tells of the model file, not by reading it:
// a file written over in place, with its size and modification time as they were, is another file.
TEST_P(InstructionPrefixTest, APrefixSavedForAModelFileIsNotUsedOnceTheFileIsWrittenOver)
{
    InstalledModel model = tinyModel(GetParam().file);
    model.installPath = dir.filePath(QStringLiteral("model.gguf"));
    ASSERT_TRUE(QFile::copy(tinyModel(GetParam().file).installPath, model.installPath));
    const InstructionPrefixStore store(dir.filePath(QStringLiteral("prefixes")));

    Loaded first = loadWithPrefixes(model);
    const InstructionPrefixKey savedFor = enhancementKey(first.handle, model.installPath);
    ASSERT_TRUE(store.load(savedFor));
    test::await(first.engine->unload(first.handle));

    QFile file(model.installPath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    struct stat before{};
    ASSERT_EQ(::fstat(file.handle(), &before), 0);
    // The last weight's lowest bit: the model still loads, and answers a little differently.
    ASSERT_TRUE(file.seek(file.size() - 1));
    const char last = file.peek(1).front();
    ASSERT_TRUE(file.putChar(static_cast<char>(last ^ 0x01)));
    ASSERT_TRUE(file.flush());
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::futimens(file.handle(), times), 0);
    struct stat after{};
    ASSERT_EQ(::fstat(file.handle(), &after), 0);
    file.close();
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_size, before.st_size);

    Loaded second = loadWithPrefixes(model);
    EXPECT_FALSE(store.load(savedFor));
    EXPECT_TRUE(store.load(enhancementKey(second.handle, model.installPath)));
    test::await(second.engine->unload(second.handle));
}

INSTANTIATE_TEST_SUITE_P(
    Models, InstructionPrefixTest,
    ::testing::Values(PrefixCase{"F16Repacked", "tiny-qwen2.gguf", LlamaSession::WeightKernels::fastest},
                      PrefixCase{"F16AsStored", "tiny-qwen2.gguf", LlamaSession::WeightKernels::portable},
                      PrefixCase{"Q8Repacked", "tiny-qwen2-q8_0.gguf", LlamaSession::WeightKernels::fastest},
                      PrefixCase{"Q8AsStored", "tiny-qwen2-q8_0.gguf", LlamaSession::WeightKernels::portable}),
    [](const ::testing::TestParamInfo<PrefixCase> &c) { return std::string(c.param.name); });

// The background job makes or reads back a prefix while a conversation may be under way: the
// conversation's cache is put back where it was, so its next turn still processes only what is new.
TEST_F(LlamaEngineTest, MakingOrRestoringAPrefixKeepsTheConversationsCache)
{
    const std::vector<LlamaSession::FixedInstruction> fixed = fixedModelInstructions();
    const auto session = LlamaSession::load(tinyModel("tiny-qwen2.gguf").installPath, 1, fixed);
    const LlamaSession::CancelCheck never = [] { return false; };
    const QString transcript = buildTranscript(EnhanceConversation(QStringLiteral("Improve this email")), false);
    std::vector<int32_t> conversation
        = session->tokenize(session->formatChat(fixed.front().systemMessage, transcript.toStdString()));
    (void)session->prefill(conversation, true, never);

    const auto nextTurnReuses = [&] {
        const size_t kept = conversation.size();
        conversation.insert(conversation.end(), {1000, 1001, 1002});
        return session->prefill(conversation, true, never).reusedTokens == static_cast<int>(kept);
    };
    (void)session->holdInstructionPrefix(1, never);
    EXPECT_TRUE(nextTurnReuses());

    const LlamaSession::InstructionPrefix &title = session->instructionPrefixes()[1];
    const std::vector<uint8_t> saved = session->instructionPrefixState(1);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(session->restoreInstructionPrefix(1, title.tokens, saved));
    EXPECT_TRUE(nextTurnReuses());
}

struct RefusedInput
{
    const char *name;
    QString grammar;
    QString userMessage;
};

void PrintTo(const RefusedInput &c, std::ostream *os)
{
    *os << c.name;
}

class LlamaEngineRefusalTest : public LlamaEngineTest, public ::testing::WithParamInterface<RefusedInput>
{
};

// Inputs that would trip llama.cpp's asserts become an error of the turn, and the model still works.
TEST_P(LlamaEngineRefusalTest, FailsTheTurnWithAnInferenceError)
{
    QString grammar = GetParam().grammar;
    QString root = QStringLiteral("root");
    QString system = QStringLiteral("Answer.");
    QString user = GetParam().userMessage;
    EXPECT_THROW((void)test::await(runner(1)->run(std::move(grammar), std::move(root), qwen2, std::move(system), turnLimit,
                                                  std::move(user), {})),
                 InferenceErrorException);
    EXPECT_EQ(quickTurn(), u"ok");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LlamaEngineRefusalTest,
    ::testing::Values(RefusedInput{"UnparsableGrammar", QStringLiteral("root ::= ( \"a\"\n"), QStringLiteral("Hi")},
                      RefusedInput{"GrammarWithoutItsRoot", QStringLiteral("start ::= \"a\"\n"), QStringLiteral("Hi")}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// A text that leaves the answer no room fails at once with its own length and the most that fits;
// a text of that most runs.
TEST_F(LlamaEngineTest, ATextTooLongForTheContextSaysHowLongAndWhatFits)
{
    const auto turn = [&](int words) {
        return test::await(runner(1)->run(QStringLiteral("root ::= \"a\"\n"), QStringLiteral("root"), qwen2,
                                          QStringLiteral("Answer."), turnLimit,
                                          QStringList(words, QStringLiteral("word")).join(u' '), {}));
    };
    std::optional<PromptTooLongException> tooLong;
    try {
        (void)turn(5000);
    } catch (const PromptTooLongException &e) {
        tooLong = e;
    }
    ASSERT_TRUE(tooLong) << "a text of 5000 words ran";
    EXPECT_EQ(tooLong->textTokens(), 5000);
    EXPECT_GT(tooLong->maxTextTokens(), LlamaSession::contextLength - LlamaSession::answerRoom - 40);
    EXPECT_LT(tooLong->maxTextTokens(), LlamaSession::contextLength - LlamaSession::answerRoom);
    EXPECT_EQ(turn(tooLong->maxTextTokens()), u"a");
    EXPECT_THROW((void)turn(tooLong->maxTextTokens() + 1), PromptTooLongException);
    EXPECT_EQ(quickTurn(), u"ok");
}

TEST_F(LlamaEngineTest, RejectsAHandleFromAnotherEngine)
{
    struct Foreign final : ModelHandle
    {
    };
    EXPECT_THROW((void)test::await(runner(1)->run(QStringLiteral("root ::= \"a\"\n"), QStringLiteral("root"),
                                                  std::make_shared<Foreign>(), QString(), 30s, QString(), {})),
                 std::invalid_argument);
}

class LlamaLoaderTest : public LlamaEngineTest
{
protected:
    DefaultModelLoader makeLoader(InstalledModel installed)
    {
        return DefaultModelLoader([installed]() -> QCoro::Task<std::optional<InstalledModel>> { co_return installed; },
                                  std::make_shared<DefaultFilesystem>(), engine);
    }
    QString title(const LoadedModel &model)
    {
        LocalTitleStrategy strategy(std::make_shared<FixedLoader>(model), runner(5), turnLimit);
        return test::await(strategy.generateTitle(QStringLiteral("  Translate the menu into French.  ")));
    }

    struct FixedLoader final : ModelLoader
    {
        explicit FixedLoader(LoadedModel loaded) : model(std::move(loaded)) {}
        QCoro::Task<LoadedModel> requireLoaded() override
        {
            LoadedModel copy = model;
            co_return copy;
        }
        QCoro::Task<void> swap(InstalledModel) override { co_return; }
        LoadedModel model;
    };

    QTemporaryDir dir;
};

TEST_F(LlamaLoaderTest, SwapToAFileLlamaCppRefusesKeepsTheOldModelWorking)
{
    // The small phi-3 model loads in milliseconds; the shared qwen2 one stays untouched.
    DefaultModelLoader loader = makeLoader(tinyModel("tiny-phi3.gguf"));
    const LoadedModel old = test::await(loader.requireLoaded());

    // Right size, wrong content: the loader hands it to llama.cpp, which refuses it.
    QFile broken(dir.filePath(QStringLiteral("broken.gguf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("GGUF") + QByteArray(4092, '\x7f'));
    broken.close();
    InstalledModel brokenModel{QStringLiteral("broken"), broken.fileName(), {}, {}, 4096, {}};
    EXPECT_THROW(test::await(loader.swap(brokenModel)), InferenceErrorException);

    const LoadedModel after = test::await(loader.requireLoaded());
    EXPECT_EQ(after, old);
    EXPECT_FALSE(title(after).isEmpty());
}

TEST_F(LlamaLoaderTest, SwapUnloadsThePreviousModelOnlyAfterTheNewOneIsIn)
{
    DefaultModelLoader loader = makeLoader(tinyModel("tiny-phi3.gguf"));
    const LoadedModel old = test::await(loader.requireLoaded());

    test::await(loader.swap(tinyModel("tiny-phi3.gguf")));

    const LoadedModel current = test::await(loader.requireLoaded());
    EXPECT_NE(current, old);
    EXPECT_FALSE(title(current).isEmpty());
    EXPECT_THROW((void)title(old), InferenceErrorException);
}

TEST_F(LlamaLoaderTest, FileOneByteShortIsASizeMismatch)
{
    InstalledModel model = tinyModel("tiny-phi3.gguf");
    model.bytes += 1;
    DefaultModelLoader loader = makeLoader(model);
    try {
        (void)test::await(loader.requireLoaded());
        FAIL() << "no exception";
    } catch (const ModelNotAvailableException &e) {
        EXPECT_EQ(e.cause(), ModelNotAvailableCause::sizeMismatch);
        EXPECT_EQ(e.toString(), u"ModelNotAvailableException(cause: ModelNotAvailableCause.sizeMismatch, lastKnown: tiny-phi3)");
    }
}

} // namespace
} // namespace quillon
