/*
 * Runs LocalTitleStrategy with a fake model loader and a fake inference runner, so no model is
 * needed. The strategy asks the loader for a model, passes its handle with the title prompt to the
 * runner and cleans up the reply. The tests check what reached the runner, what came back, and how
 * a missing model or a useless reply ends. The strategy's tasks are coroutines, which test::await
 * drives to their result or exception.
 */
#include "core/enhancement/enhancementtexts.h"
#include "core/inference/inferenceerrors.h"
#include "core/title/localtitlestrategy.h"

#include "await.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillon {
namespace {

class FixedLoader final : public ModelLoader
{
public:
    // The co_return below makes this a coroutine, so the exception is kept in the task and reaches
    // whoever awaits it.
    QCoro::Task<LoadedModel> requireLoaded() override
    {
        if (!available)
            throw ModelNotAvailableException(ModelNotAvailableCause::missing, std::nullopt);
        // Returning a local copy leaves the member untouched, so the test can still compare its
        // handle afterwards.
        LoadedModel copy = model;
        co_return copy;
    }
    QCoro::Task<void> swap(InstalledModel) override { co_return; }

    // The handle only serves as an identity: the test checks that the runner got this same
    // pointer.
    LoadedModel model{std::make_shared<ModelHandle>()};
    bool available = true;
};

// Answers with a fixed reply and remembers the turn it was asked for.
class RecordingRunner final : public InferenceRunner
{
public:
    QCoro::Task<QString> run(QString grammar, QString grammarRoot, std::shared_ptr<ModelHandle> modelHandle,
                             QString systemMessage, std::chrono::milliseconds timeout, QString userMessage,
                             std::stop_token) override
    {
        // Recorded before the reply is returned; a second call would overwrite the first.
        asked = Turn{grammar, grammarRoot, modelHandle, systemMessage, timeout, userMessage};
        QString copy = reply;
        co_return copy;
    }

    struct Turn
    {
        QString grammar, grammarRoot;
        std::shared_ptr<ModelHandle> modelHandle;
        QString systemMessage;
        std::chrono::milliseconds timeout{};
        QString userMessage;
    };
    QString reply;
    // Stays empty until run() executes, which is how a test proves that no turn took place.
    std::optional<Turn> asked;
};

class LocalTitleStrategyTest : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared, so loader and runner must stand
    // above the strategy that receives them.
    std::shared_ptr<FixedLoader> loader = std::make_shared<FixedLoader>();
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    LocalTitleStrategy strategy{loader, runner};
};

TEST_F(LocalTitleStrategyTest, RunsOneTitleTurnOnTheTrimmedContentAndCleansTheReply)
{
    // The preamble and the asterisks must both go, which shows that the strategy normalises the
    // reply instead of returning it raw.
    runner->reply = QStringLiteral("Sure, here is a title: **Fix Transcript Grammar**");

    EXPECT_EQ(test::await(strategy.generateTitle(QStringLiteral("  \n Fix my transcript \t"))), u"Fix Transcript Grammar");
    ASSERT_TRUE(runner->asked);
    EXPECT_EQ(runner->asked->grammar, titleGrammar);
    EXPECT_EQ(runner->asked->grammarRoot, u"root");
    EXPECT_EQ(runner->asked->modelHandle, loader->model.modelHandle);
    EXPECT_EQ(runner->asked->systemMessage, titleInstruction);
    EXPECT_EQ(runner->asked->timeout, 30s);
    // The prompt is built from the text without its outer spaces, tabs and line feeds, so trimming
    // has to happen before the prompt is composed.
    EXPECT_EQ(runner->asked->userMessage, buildTitleUserPrompt(QStringLiteral("Fix my transcript")));
}

TEST_F(LocalTitleStrategyTest, ReplyWithNothingUsableFailsWithEmptyTitle)
{
    // Each of the three lines consists of markup alone, so cleaning leaves nothing and the
    // strategy must fail instead of returning an empty title.
    runner->reply = QStringLiteral("***\n```\n``");
    try {
        (void)test::await(strategy.generateTitle(QStringLiteral("Anything")));
        FAIL() << "no exception";
    } catch (const InferenceErrorException &e) {
        EXPECT_EQ(e.toString(), u"InferenceErrorException: model returned an empty title");
    }
}

TEST_F(LocalTitleStrategyTest, LoaderFailurePropagatesWithoutATurn)
{
    loader->available = false;
    EXPECT_THROW((void)test::await(strategy.generateTitle(QStringLiteral("Anything"))), ModelNotAvailableException);
    // The loader's failure must end the task before the runner is called.
    EXPECT_FALSE(runner->asked);
}

} // namespace
} // namespace quillon
