/*
 * Checks how the local strategy turns one round of a conversation into a step, without running a
 * real model. A test queues raw replies in the scripted runner, calls step, and compares both the
 * resulting step and the calls the runner recorded. The loader is a fake that hands out one model
 * or throws. The main rule under test is that questions already asked are dropped, with a second,
 * forced run when none are left.
 */
#include "core/enhancement/enhancementstrategy.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/inference/inferenceerrors.h"
#include "steppretty.h"

#include "await.h"
#include "scriptedinferencerunner.h"

#include <gtest/gtest.h>

#include <deque>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using test::RunCall;
using test::ScriptedRunner;

class FakeModelLoader final : public ModelLoader
{
public:
    // As a coroutine it hands the exception over when the task is awaited.
    QCoro::Task<LoadedModel> requireLoaded() override
    {
        if (!available)
            throw ModelNotAvailableException(ModelNotAvailableCause::notInstalled, std::nullopt);
        // A copy: QCoro 0.8 moves from a non-const lvalue named in co_return.
        LoadedModel copy = model;
        co_return copy;
    }
    QCoro::Task<void> swap(InstalledModel) override { co_return; }

    // Has to keep its handle after a load, since the tests compare it with the handle the runner
    // was given.
    LoadedModel model{std::make_shared<ModelHandle>()};
    bool available = true;
};

// Inserts the questions as they are, so they must not contain quotes or backslashes. The reply
// carries no ids; the tests expect the strategy to number the questions by position, from q1.
QString askReply(std::initializer_list<const char *> questions)
{
    QStringList objects;
    for (const char *q : questions)
        objects << QStringLiteral(R"({"question":"%1"})").arg(QString::fromUtf8(q));
    return QStringLiteral(R"({"action":"ask","questions":[%1]})").arg(objects.join(u','));
}

ClarifyingQuestion question(const char *id, const char *text)
{
    return ClarifyingQuestion{QString::fromUtf8(id), QString::fromUtf8(text), std::nullopt};
}

const QString finalReply = QStringLiteral(R"({"action":"final","enhanced":"Done"})");

class LocalEnhancementStrategyTest : public ::testing::Test
{
protected:
    EnhanceStep step(const EnhanceConversation &conversation, bool forceFinal)
    {
        return test::await(strategy.step(conversation, forceFinal, cancel.get_token()));
    }

    // The loader and the runner are declared before the strategy built from them, because members
    // are initialized in the order of declaration.
    std::shared_ptr<FakeModelLoader> loader = std::make_shared<FakeModelLoader>();
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
    LocalEnhancementStrategy strategy{loader, runner, 30s};
    std::stop_source cancel;
    const EnhanceConversation firstRound{QStringLiteral("Plan a trip")};
    // Two questions were asked and only the first was answered. The tests below ask that first one
    // again.
    const EnhanceConversation secondRound =
        firstRound.withTurn(AskedQuestionsTurn{{question("q1", "Where to?"), question("q2", "How long?")}})
            .withTurn(AnswersTurn{{{QStringLiteral("q1"), QStringLiteral("Rome")}}, false});
};

TEST_F(LocalEnhancementStrategyTest, RunsOneGrammarConstrainedTurn)
{
    runner->replies = {finalReply};
    EXPECT_EQ(step(secondRound, false), EnhanceStep(FinalStep{QStringLiteral("Done")}));
    ASSERT_EQ(runner->calls.size(), 1u);
    const RunCall &call = runner->calls.front();
    EXPECT_EQ(call.grammar, enhancementGrammar);
    EXPECT_EQ(call.grammarRoot, QStringLiteral("root"));
    EXPECT_EQ(call.modelHandle, loader->model.modelHandle);
    EXPECT_EQ(call.systemMessage, enhancementInstruction);
    EXPECT_EQ(call.timeout, 30s);
    EXPECT_EQ(call.userMessage, buildTranscript(secondRound, false));
    // Abandoning the round reaches the model's turn.
    cancel.request_stop();
    EXPECT_TRUE(call.cancel.stop_requested());
}

TEST_F(LocalEnhancementStrategyTest, DropsRepeatedQuestionsAndRerunsWhenNothingIsNew)
{
    struct Case
    {
        const char *name;
        bool forceFinal;
        std::deque<QString> replies;
        EnhanceStep expected;
        // One entry for each expected run, true where the run is told to finish.
        std::vector<bool> forcedRuns;
    };
    // Differs from the earlier "Where to?" only in case and outer spaces, and still counts as a
    // repeat.
    const QString allRepeated = askReply({"  WHERE TO? "});
    const QString stillAsking = askReply({"How long?"});
    // In the third case the questions are numbered q1 to q3 before the repeat is dropped, so q1
    // and q3 remain. A round forced from the start runs once, even if the model asks again.
    const std::vector<Case> cases = {
        {"nothing new: rerun with the finish order, its step wins", false, {allRepeated, finalReply},
         FinalStep{QStringLiteral("Done")}, {false, true}},
        {"rerun that still asks gives no prompt", false, {allRepeated, stillAsking},
         UnusableReply{fallbackreason::askWhenForced, stillAsking}, {false, true}},
        {"one repeat of three: the new ones keep their ids", false, {askReply({"Budget?", "where to?", "Season?"})},
         AskStep{{question("q1", "Budget?"), question("q3", "Season?")}}, {false}},
        {"all new: step unchanged", false, {askReply({"Budget?"})}, AskStep{{question("q1", "Budget?")}}, {false}},
        {"forced: an ask gives no prompt", true, {allRepeated},
         UnusableReply{fallbackreason::askWhenForced, allRepeated}, {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One runner serves all cases, so the calls of the previous case must go before counting.
        runner->calls.clear();
        runner->replies = c.replies;
        EXPECT_EQ(step(secondRound, c.forceFinal), c.expected);
        // Stops when the counts differ, since the loop below indexes the calls by expected run.
        ASSERT_EQ(runner->calls.size(), c.forcedRuns.size());
        for (size_t i = 0; i < c.forcedRuns.size(); ++i) {
            EXPECT_EQ(runner->calls[i].userMessage, buildTranscript(secondRound, c.forcedRuns[i])) << "run " << i;
            // Told to finish, the model is held to the final rule of the same grammar.
            EXPECT_EQ(runner->calls[i].grammar, enhancementGrammar) << "run " << i;
            const QString root = c.forcedRuns[i] ? QStringLiteral("final") : QStringLiteral("root");
            EXPECT_EQ(runner->calls[i].grammarRoot, root) << "run " << i;
        }
    }
}

TEST_F(LocalEnhancementStrategyTest, LoaderAndRunnerFailuresPropagate)
{
    loader->available = false;
    EXPECT_THROW(step(firstRound, false), ModelNotAvailableException);
    EXPECT_TRUE(runner->calls.empty());

    loader->available = true;
    // The only reply repeats an old question, so the strategy runs again and finds no reply left.
    // That second call throws but is still recorded, hence two calls.
    runner->replies = {askReply({"Where to?"})};
    EXPECT_THROW(step(secondRound, false), InferenceErrorException);
    EXPECT_EQ(runner->calls.size(), 2u);
}

} // namespace
} // namespace quillon
