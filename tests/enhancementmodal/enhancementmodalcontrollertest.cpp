/*
 * Drives the enhancement modal controller through its loading, questions, comparison and error
 * phases. A test queues the outcomes of the coming rounds on a fake strategy, calls start(), then
 * acts as the user and checks the phase, the view texts, the recorded strategy calls and the
 * telemetry. A queued step or exception takes effect before the triggering call returns, whereas a
 * held one waits for its gate and the event loop. Parameterized suites cover skipping, failures,
 * keys and footer hints.
 */
#include "fakeclock.h"
#include "fakeenhancementstrategy.h"
#include "recordingtelemetrysink.h"

#include "core/errors/appexception.h"
#include "core/inference/inferenceerrors.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <ostream>

using namespace quillon;
using namespace quillon::test;
using Phase = EnhancementModalController::Phase;

namespace {

ClarifyingQuestion question(const QString &id, const QString &text, std::optional<QString> hint = std::nullopt)
{
    return {id, text, std::move(hint)};
}

EnhanceStep ask(QList<ClarifyingQuestion> questions)
{
    return AskStep{std::move(questions)};
}

EnhanceStep finalStep(const QString &enhanced)
{
    return FinalStep{enhanced};
}

/// One open enhancement view with everything it talks to recorded.
struct Modal
{
    // The default text is 12 characters long, which the character count test relies on. Passing
    // nullopt as the model makes telemetry report "unknown".
    explicit Modal(bool withAcceptAndSave = false, QString text = QStringLiteral("write a poem"),
                   std::optional<QString> installedModel = QStringLiteral("qwen-1.5b"))
    {
        // The handlers and most of the services capture this, so a Modal has to stay at the
        // address where it was built.
        EnhancementModalController::Handlers handlers;
        handlers.close = [this] { ++closeCount; };
        handlers.accept = [this](const QString &t) { accepted.append(t); };
        handlers.saveToLibrary = [this](const QString &t) { saved.append(t); };
        // Set only on request, because the controller behaves differently without it: Ctrl+Enter
        // then accepts, and the footer drops its "Accept & Save" hint.
        if (withAcceptAndSave)
            handlers.acceptAndSave = [this](const QString &t) { acceptedAndSaved.append(t); };
        handlers.openModelSettings = [this] { ++modelSettingsCount; };

        EnhancementModalController::Services services;
        // The strategy is handed over as a callable that returns the shared fake, so the test
        // keeps its own pointer for queueing outcomes and reading calls.
        services.strategy = [s = strategy] { return std::static_pointer_cast<EnhancementStrategy>(s); };
        services.recordTelemetry = [this](const EnhancementTelemetryEvent &e) { telemetry.trackEnhancement(e); };
        services.installedModelId = [installedModel] { return installedModel; };
        services.clock = clock;
        services.copyToClipboard = [this](const QString &t) { clipboard.append(t); };
        services.showInfoToast = [this](const QString &t) { toasts.append(t); };
        // Replaces the random choice of fun messages with numbers from randomScript, taken from
        // the front, or 0 once the script is used up. The remainder keeps a number below the
        // bound, so the bound must not be 0.
        services.funMessages = FunErrorMessages([this](int bound) {
            const int next = randomScript.isEmpty() ? 0 : randomScript.takeFirst();
            return next % bound;
        });
        // Comes last, since both structs are moved from and must be filled by then.
        controller = std::make_unique<EnhancementModalController>(std::move(text), std::move(handlers),
                                                                  std::move(services));
    }

    // Initialized before the constructor body runs, so the fakes already exist when the services
    // copy their pointers.
    std::shared_ptr<FakeEnhancementStrategy> strategy = std::make_shared<FakeEnhancementStrategy>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    RecordingTelemetrySink telemetry;
    // Read at the moment of each draw, so a test can fill it after the Modal is built, as long as
    // it does so before the failure that draws.
    QList<int> randomScript;
    int closeCount = 0;
    int modelSettingsCount = 0;
    QStringList accepted, saved, acceptedAndSaved, clipboard, toasts;
    // Declared after the recorders, so it is destroyed before them and its handlers do not outlive
    // the lists and counters they write to.
    std::unique_ptr<EnhancementModalController> controller;

    // Keeps the order of reporting, so one list comparison checks which events were sent, how many
    // and in what sequence.
    [[nodiscard]] QStringList eventNames() const
    {
        QStringList names;
        for (const auto &e : telemetry.events)
            names.append(e.name);
        return names;
    }
};

// Nine words separated by single spaces, which is where the expected output_token_count of 9 comes
// from.
const QString kFinishedPrompt = QStringLiteral("Write a sonnet about autumn rain in iambic pentameter.");

} // namespace

// Follows one full conversation: a round that asks, one partly answered form, and a second round
// that finishes.
TEST(EnhancementModalControllerTest, AsksThenTakesAnswersThenShowsTheComparison)
{
    Modal modal;
    // Both rounds are queued up front, because submitAnswers() starts the second one at once and
    // needs an outcome waiting.
    modal.strategy->enqueue(ask({question("q1", "Which form?", QStringLiteral("sonnet")), question("q2", "Mood?")}));
    modal.strategy->enqueue(finalStep(kFinishedPrompt));
    auto &c = *modal.controller;
    // Loading is the phase from construction on, before start() has sent anything.
    EXPECT_EQ(c.phase(), Phase::loading);
    EXPECT_EQ(c.loadingText(), "Enhancing your prompt...");

    // Has to be attached before start(), which already emits the signal before it returns.
    QSignalSpy focusSpy(&c, &EnhancementModalController::focusFirstAnswerRequested);
    c.start();
    ASSERT_EQ(c.phase(), Phase::questions);
    EXPECT_EQ(focusSpy.count(), 1);
    const QVariantList shown = c.questionsForView();
    ASSERT_EQ(shown.size(), 2);
    // A hint serves as the placeholder of its answer field; a question without one gets the
    // generic text.
    EXPECT_EQ(shown[0].toMap()["placeholder"], "sonnet");
    EXPECT_EQ(shown[1].toMap()["placeholder"], "Your answer (optional)");
    EXPECT_EQ(shown[1].toMap()["question"], "Mood?");

    c.setAnswer("q1", "sonnet please");
    // The time passes while the questions are on screen and still ends up in elapsed_ms as 12000,
    // so the measured span includes the time the user takes to answer.
    modal.clock->advanceSeconds(12);
    c.submitAnswers();

    // Stops the test before the calls are indexed, as a missing second round would make those
    // accesses invalid.
    ASSERT_EQ(modal.strategy->calls.size(), 2u);
    EXPECT_FALSE(modal.strategy->calls[0].forceFinal);
    EXPECT_FALSE(modal.strategy->calls[1].forceFinal);
    const auto &turns = modal.strategy->calls[1].conversation.turns();
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(std::get<OriginalPromptTurn>(turns[0]).prompt, "write a poem");
    EXPECT_EQ(std::get<AskedQuestionsTurn>(turns[1]).questions.size(), 2);
    // The second question was left alone and still appears, with a blank answer, so the model sees
    // a reply for each question. The false marks the turn as not skipped: one real answer is
    // enough for that.
    EXPECT_EQ(std::get<AnswersTurn>(turns[2]),
              (AnswersTurn{{{"q1", "sonnet please"}, {"q2", ""}}, false}));

    EXPECT_EQ(c.phase(), Phase::comparison);
    EXPECT_EQ(c.phaseName(), "comparison");
    ASSERT_TRUE(c.result());
    EXPECT_EQ(*c.result(), (EnhancementResult{"write a poem", kFinishedPrompt}));
    EXPECT_EQ(c.originalCharCount(), 12);
    EXPECT_EQ(c.enhancedCharCount(), kFinishedPrompt.size());

    // The questions must be reported as asked before they are answered, and the completion comes
    // last.
    ASSERT_EQ(modal.eventNames(),
              (QStringList{"enhance_questions_asked", "enhance_questions_answered", "enhance_completed"}));
    EXPECT_EQ(modal.telemetry.events[0].properties,
              (QVariantMap{{"model_id", "qwen-1.5b"}, {"round", 1}, {"question_count", 2}}));
    // The question event counted two questions; here they split into one answered and one blank.
    EXPECT_EQ(modal.telemetry.events[1].properties,
              (QVariantMap{{"model_id", "qwen-1.5b"}, {"round", 1}, {"answered_count", 1}, {"blank_count", 1}}));
    EXPECT_EQ(modal.telemetry.events[2].properties,
              (QVariantMap{{"model_id", "qwen-1.5b"},
                           {"elapsed_ms", qint64(12000)},
                           {"output_token_count", 9},
                           {"round_count", 1}}));
}

// Covers the path without questions, with no installed model.
TEST(EnhancementModalControllerTest, AModelThatFinishesAtOnceGoesStraightToTheComparison)
{
    Modal modal(false, QStringLiteral("hi"), std::nullopt);
    modal.strategy->enqueue(finalStep(kFinishedPrompt));
    // Without questions there is no answer field to focus, so the focus request goes to Accept
    // instead.
    QSignalSpy focusSpy(modal.controller.get(), &EnhancementModalController::focusAcceptRequested);
    modal.controller->start();

    EXPECT_EQ(modal.controller->phase(), Phase::comparison);
    EXPECT_EQ(focusSpy.count(), 1);
    ASSERT_EQ(modal.eventNames(), QStringList{"enhance_completed"});
    // Counts rounds of questions, not calls to the strategy, so a single call that finishes gives
    // 0.
    EXPECT_EQ(modal.telemetry.events[0].properties["round_count"], 0);
    EXPECT_EQ(modal.telemetry.events[0].properties["model_id"], "unknown");
}

// A reply without a prompt is a failure with its reason: its text is never the result, so
// neither Enter nor Accept can paste it over the user's text.
TEST(EnhancementModalControllerTest, AReplyWithoutAPromptFailsWithItsReasonAndNothingToAccept)
{
    // Pairs each reason with the message the user sees. A new reason needs its own row here to
    // have its wording checked.
    const struct
    {
        const char *reason;
        const char *message;
    } cases[] = {
        {"no_json", "The local model stopped before it finished the prompt. Please try again."},
        {"decode_error", "The local model's reply could not be read. Please try again."},
        {"bad_action", "The local model returned no prompt. Please try again."},
        {"empty_questions", "The local model asked an empty question. Please try again."},
        {"ask_when_forced", "The local model asked more questions instead of finishing. Please try again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // Built anew for each reason, so events and accepted texts from the previous row cannot
        // leak into the checks.
        Modal modal;
        // The same reply is used for each reason, which shows that the message follows from the
        // reason and not from the reply's text. The space after the comma splits it into two
        // pieces, hence the token count of 2 below.
        const QString reply = QStringLiteral(R"({"action":"final", "enhanced":""})");
        modal.strategy->enqueue(UnusableReply{QString::fromLatin1(c.reason), reply});
        auto &controller = *modal.controller;
        controller.start();

        EXPECT_EQ(controller.phase(), Phase::error);
        // These failures show their own message directly, unlike a timeout, which is dressed up
        // with a fun message.
        EXPECT_FALSE(controller.hasFunMessage());
        EXPECT_EQ(controller.errorViewTitle(), "Something went wrong");
        EXPECT_EQ(controller.errorViewBody(), c.message);
        EXPECT_FALSE(controller.hasResult());
        EXPECT_TRUE(controller.enhancedText().isEmpty());
        // Called directly, past the key handling, to show that accept() itself refuses to act
        // without a result.
        controller.accept();
        EXPECT_FALSE(controller.handleKey(Qt::Key_Return, Qt::NoModifier, false));
        EXPECT_FALSE(controller.handleKey(Qt::Key_Return, Qt::ControlModifier, false));
        EXPECT_TRUE(modal.accepted.isEmpty());

        // Reported as a parse fallback before the completion, as a fallback result always was.
        ASSERT_EQ(modal.eventNames(), (QStringList{"enhance_step_parse_fallback", "enhance_completed"}));
        EXPECT_EQ(modal.telemetry.events[0].properties,
                  (QVariantMap{{"model_id", "qwen-1.5b"}, {"reason", QString::fromLatin1(c.reason)}}));
        // Even a reply that gives no prompt is reported as completed, with the tokens of its raw
        // text counted.
        EXPECT_EQ(modal.telemetry.events[1].properties["output_token_count"], 2);
    }
}

// After "Just enhance it" the model must finish: trying again after a failed forced round is
// forced again, and only a real prompt reaches Accept.
TEST(EnhancementModalControllerTest, TryAgainAfterAFailedForcedRoundIsForcedAgain)
{
    // Three outcomes are queued for three calls: start() gets the question, skipQuestions() the
    // empty prompt, and tryAgain() the real one.
    Modal modal;
    modal.strategy->enqueue(ask({question("q1", "Which tone?")}));
    modal.strategy->enqueue(
        UnusableReply{fallbackreason::badAction, QStringLiteral(R"({"action":"final","enhanced":""})")});
    modal.strategy->enqueue(finalStep(kFinishedPrompt));
    auto &c = *modal.controller;
    c.start();
    c.skipQuestions();
    ASSERT_EQ(c.phase(), Phase::error);

    c.tryAgain();
    ASSERT_EQ(modal.strategy->calls.size(), 3u);
    EXPECT_TRUE(modal.strategy->calls[1].forceFinal);
    // Retrying keeps the forced flag of the failed round. If it were dropped, the model could ask
    // again after the user chose to skip the questions.
    EXPECT_TRUE(modal.strategy->calls[2].forceFinal);
    ASSERT_EQ(c.phase(), Phase::comparison);
    EXPECT_TRUE(c.handleKey(Qt::Key_Return, Qt::NoModifier, false));
    EXPECT_EQ(modal.accepted, QStringList{kFinishedPrompt});
}

// One way of leaving the questions without a real answer, and the turn it must add to the
// conversation.
struct SkipCase
{
    const char *name;
    // Chooses between skipQuestions() and submitAnswers(), which must lead to the same forced
    // round.
    bool viaSkipButton;
    QStringList typed;
    AnswersTurn expectedTurn;
};

// Makes gtest print the row's name as the parameter instead of the bytes of the struct.
void PrintTo(const SkipCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds nothing of its own; it only ties the parameter type to the test name.
class SkippingQuestions : public testing::TestWithParam<SkipCase>
{
};

// Submitting nothing but blanks is treated like pressing skip: the next round is forced and the
// event says skipped, not answered.
TEST_P(SkippingQuestions, FinishesWithAForcedRoundAndReportsASkip)
{
    const SkipCase &sc = GetParam();
    Modal modal;
    modal.strategy->enqueue(ask({question("q1", "Who reads it?"), question("q2", "How long?")}));
    modal.strategy->enqueue(finalStep(kFinishedPrompt));
    auto &c = *modal.controller;
    c.start();
    // value() yields an empty string for a missing index, so a row with fewer than two texts would
    // not read out of range.
    c.setAnswer("q1", sc.typed.value(0));
    c.setAnswer("q2", sc.typed.value(1));
    if (sc.viaSkipButton)
        c.skipQuestions();
    else
        c.submitAnswers();

    ASSERT_EQ(modal.strategy->calls.size(), 2u);
    EXPECT_TRUE(modal.strategy->calls[1].forceFinal);
    // The two paths differ only here. The skip button sends no answers and discards what was
    // typed, while submitting keeps the blanks exactly as typed. The turn is marked as skipped in
    // both cases.
    EXPECT_EQ(std::get<AnswersTurn>(modal.strategy->calls[1].conversation.turns().back()), sc.expectedTurn);
    ASSERT_EQ(modal.eventNames(),
              (QStringList{"enhance_questions_asked", "enhance_questions_skipped", "enhance_completed"}));
    EXPECT_EQ(modal.telemetry.events[1].properties, (QVariantMap{{"model_id", "qwen-1.5b"}, {"round", 1}}));
    EXPECT_EQ(c.phase(), Phase::comparison);
}

// The name of a row becomes part of the test name, where gtest accepts only letters, digits and
// underscores and requires each to be unique. That is why these names have no spaces, unlike those
// used for traces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkippingQuestions,
    testing::Values(SkipCase{"just_enhance_it", true, {"ignored", "ignored"}, AnswersTurn{{}, true}},
                    SkipCase{"all_empty", false, {"", ""}, AnswersTurn{{{"q1", ""}, {"q2", ""}}, true}},
                    SkipCase{"only_spaces", false, {"  ", "\t "}, AnswersTurn{{{"q1", "  "}, {"q2", "\t "}}, true}}),
    [](const auto &param) { return std::string(param.param.name); });

// Puts a limit on the questions: after three rounds of asking, the fourth call must finish.
TEST(EnhancementModalControllerTest, TheRoundAfterThreeAskRoundsIsForcedToFinish)
{
    Modal modal;
    for (int round = 1; round <= 3; ++round)
        modal.strategy->enqueue(ask({question(QStringLiteral("q%1").arg(round), QStringLiteral("Question %1?").arg(round))}));
    modal.strategy->enqueue(finalStep(kFinishedPrompt));
    auto &c = *modal.controller;
    c.start();
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(c.phase(), Phase::questions);
        // The count already includes the round on screen, so it equals the loop variable before
        // the answers go in.
        EXPECT_EQ(c.conversation().roundCount(), round);
        c.setAnswer(QStringLiteral("q%1").arg(round), QStringLiteral("answer"));
        c.submitAnswers();
        // The next round has already delivered its outcome here, so this reads the text after
        // loading is over. The wording depends on answers having been given, not on the current
        // phase.
        EXPECT_EQ(c.loadingText(), "Thinking about your answers...");
    }

    ASSERT_EQ(modal.strategy->calls.size(), 4u);
    // The third call may still ask, and does. Only the fourth, made after the third set of
    // answers, is forced.
    EXPECT_FALSE(modal.strategy->calls[2].forceFinal);
    EXPECT_TRUE(modal.strategy->calls[3].forceFinal);
    EXPECT_EQ(c.phase(), Phase::comparison);
    EXPECT_EQ(modal.telemetry.events.back().properties["round_count"], 3);
    // Each answered round reports asked and then answered, so the asked events sit at indexes 0, 2
    // and 4, and index 4 belongs to round 3.
    EXPECT_EQ(modal.telemetry.events[4].name, "enhance_questions_asked");
    EXPECT_EQ(modal.telemetry.events[4].properties["round"], 3);
}

// One exception and everything the error view must show and offer for it.
struct FailureCase
{
    const char *name;
    // An exception_ptr keeps the concrete type, so a single row type can carry unrelated
    // exceptions and the controller still tells them apart.
    std::exception_ptr thrown;
    QString errorMessage;
    QString actionableTitle; ///< empty when a fun message is shown instead
    // Rows that end before these two fields get the usual case: retrying is offered, the settings
    // are not.
    bool offersTryAgain = true;
    bool offersModelSettings = false;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class RoundFailures : public testing::TestWithParam<FailureCase>
{
};

// Throws one exception in the first round and checks its text, its title and the buttons it
// offers.
TEST_P(RoundFailures, ShowTheMappedMessage)
{
    const FailureCase &fc = GetParam();
    Modal modal;
    modal.strategy->enqueue(fc.thrown);
    // Has to be set before start(), since the failure inside it may already draw a fun message.
    modal.randomScript = {0, 1};
    auto &c = *modal.controller;
    c.start();

    EXPECT_EQ(c.phase(), Phase::error);
    EXPECT_EQ(c.errorMessage(), fc.errorMessage);
    EXPECT_EQ(c.actionableErrorTitle(), fc.actionableTitle);
    // The two kinds of title exclude each other: a failure has either an actionable title or a fun
    // message.
    EXPECT_EQ(c.hasFunMessage(), fc.actionableTitle.isEmpty());
    if (!fc.actionableTitle.isEmpty()) {
        EXPECT_EQ(c.errorViewTitle(), fc.actionableTitle);
        EXPECT_EQ(c.errorViewBody(), fc.errorMessage);
    }
    EXPECT_EQ(c.offersTryAgain(), fc.offersTryAgain);
    EXPECT_EQ(c.offersModelSettings(), fc.offersModelSettings);
    EXPECT_FALSE(c.hasResult());
    // A round that throws reports no telemetry, in contrast to an unusable reply, which reports a
    // parse fallback and a completion.
    EXPECT_TRUE(modal.telemetry.events.isEmpty());

    // Only what is offered does anything.
    c.openModelSettings();
    // The settings handler runs only for the failure that offers it, even when the method is
    // called directly.
    EXPECT_EQ(modal.modelSettingsCount, fc.offersModelSettings ? 1 : 0);
    c.tryAgain();
    // Each round makes one call, so 2 means the retry went out and 1 means it was ignored.
    EXPECT_EQ(modal.strategy->calls.size(), fc.offersTryAgain ? 2u : 1u);
}

// Only the unavailable model and the overlong text have a title of their own. Overlong text offers
// no retry, since sending the same text again would exceed the same limit; its message carries
// both numbers, 5200 and 2300. An ApiException shows its user message when it has one and its own
// message otherwise, and an unrelated exception gets a general text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundFailures,
    testing::Values(
        FailureCase{"model_not_available",
                    std::make_exception_ptr(ModelNotAvailableException(ModelNotAvailableCause::notInstalled, std::nullopt)),
                    "No local model is available. Open Settings to pick or reinstall one.", "No local model available",
                    true, true},
        FailureCase{"prompt_too_long", std::make_exception_ptr(PromptTooLongException(5200, 2300)),
                    "This text is too long for the model: 5200 tokens, at most 2300. Select a shorter part and try again.",
                    "Too long for the model", false, false},
        FailureCase{"timeout", std::make_exception_ptr(InferenceTimeoutException(std::chrono::seconds(30))),
                    "The local model took too long. Try again.", ""},
        FailureCase{"inference_error", std::make_exception_ptr(InferenceErrorException("decode failed")),
                    "Local enhancement failed. Please try again.", ""},
        FailureCase{"anything_else", std::make_exception_ptr(std::runtime_error("boom")),
                    "Enhancement failed. Please try again.", ""},
        FailureCase{"api_exception_with_user_message",
                    std::make_exception_ptr(ApiException("server said no", "The service is busy.")),
                    "The service is busy.", ""},
        FailureCase{"api_exception_without_user_message", std::make_exception_ptr(ApiException("server said no", "")),
                    "server said no", ""}),
    [](const auto &param) { return std::string(param.param.name); });

// Fails twice and then succeeds, to check how the error state changes between rounds.
TEST(EnhancementModalControllerTest, TryAgainAsksAgainAndNeverRepeatsTheFunMessage)
{
    Modal modal;
    // One exception_ptr can be queued twice, as it is a shared handle to the same exception.
    const auto timeout = std::make_exception_ptr(InferenceTimeoutException(std::chrono::seconds(30)));
    modal.strategy->enqueue(timeout);
    modal.strategy->enqueue(timeout);
    modal.strategy->enqueue(finalStep(kFinishedPrompt));
    // The script opens with equal numbers, so the second failure is offered the first one's number
    // again. Its title must differ all the same.
    modal.randomScript = {4, 4, 4, 2};
    auto &c = *modal.controller;

    c.start();
    ASSERT_TRUE(c.funMessage());
    EXPECT_EQ(c.funTitle(), "Coffee break in progress");
    c.tryAgain();
    ASSERT_TRUE(c.funMessage());
    EXPECT_EQ(c.funTitle(), "This is fine");
    c.tryAgain();
    EXPECT_EQ(c.phase(), Phase::comparison);
    // A successful retry must clear both the fun message and the error text, or they would linger
    // beside the comparison.
    EXPECT_FALSE(c.hasFunMessage());
    EXPECT_TRUE(c.errorMessage().isEmpty());
    EXPECT_EQ(modal.strategy->calls.size(), 3u);
}

// Shows the normal course of a slow round, as a counterpart to the two tests below that drop its
// outcome.
TEST(EnhancementModalControllerTest, AHeldRoundFinishesWhileTheViewIsOpen)
{
    Modal modal;
    auto gate = std::make_shared<Gate>();
    modal.strategy->enqueue(FakeEnhancementStrategy::Held{gate, finalStep(kFinishedPrompt)});
    modal.controller->start();
    // The gate is still shut, so start() returns while the round is pending.
    ASSERT_EQ(modal.controller->phase(), Phase::loading);
    gate->release();
    // A held outcome arrives through the event loop, which has to run once after the gate opens.
    QCoreApplication::processEvents();

    EXPECT_EQ(modal.controller->phase(), Phase::comparison);
}

// Closing takes two steps: requestClose() only tells the owner through the handler, and
// markClosed() is what ends the round.
TEST(EnhancementModalControllerTest, ALateOutcomeAfterClosingIsDropped)
{
    Modal modal;
    auto gate = std::make_shared<Gate>();
    modal.strategy->enqueue(FakeEnhancementStrategy::Held{gate, finalStep(kFinishedPrompt)});
    auto &c = *modal.controller;
    c.start();
    ASSERT_EQ(c.phase(), Phase::loading);

    c.requestClose();
    EXPECT_EQ(modal.closeCount, 1);
    ASSERT_EQ(modal.strategy->calls.size(), 1u);
    // Asking to close does not cancel yet, since the view stays open until markClosed() says
    // otherwise.
    EXPECT_FALSE(modal.strategy->calls.front().cancel.stop_requested());
    c.markClosed();
    // The model's turn is cancelled, so it stops holding the model from the next view.
    EXPECT_TRUE(modal.strategy->calls.front().cancel.stop_requested());
    gate->release();
    QCoreApplication::processEvents();

    // The phase stays where it was when the view closed, which shows that the late prompt changed
    // neither the state nor the telemetry.
    EXPECT_EQ(c.phase(), Phase::loading);
    EXPECT_FALSE(c.hasResult());
    EXPECT_TRUE(modal.telemetry.events.isEmpty());
}

// The same late outcome, but with the controller destroyed instead of marked closed.
TEST(EnhancementModalControllerTest, ALateOutcomeAfterTheViewIsGoneIsDropped)
{
    Modal modal;
    auto gate = std::make_shared<Gate>();
    modal.strategy->enqueue(FakeEnhancementStrategy::Held{gate, finalStep(kFinishedPrompt)});
    modal.controller->start();
    // Destruction alone must cancel the round, as no markClosed() comes before it. The outcome
    // released below then has to be dropped without reaching the destroyed controller.
    modal.controller.reset();
    ASSERT_EQ(modal.strategy->calls.size(), 1u);
    EXPECT_TRUE(modal.strategy->calls.front().cancel.stop_requested());
    gate->release();
    QCoreApplication::processEvents();

    EXPECT_TRUE(modal.telemetry.events.isEmpty());
}

TEST(EnhancementModalControllerTest, CopyPutsEachColumnOnTheClipboardAndSaysSo)
{
    Modal modal;
    modal.strategy->enqueue(finalStep(kFinishedPrompt));
    auto &c = *modal.controller;
    c.start();
    c.copyOriginal();
    c.copyEnhanced();
    EXPECT_EQ(modal.clipboard, (QStringList{"write a poem", kFinishedPrompt}));
    EXPECT_EQ(modal.toasts, (QStringList{"Prompt copied to clipboard", "Prompt copied to clipboard"}));

    // Copying still reaches the clipboard after closing, which makes three entries, but the toast
    // is held back, so their number stays at 2.
    c.markClosed();
    c.copyEnhanced();
    EXPECT_EQ(modal.clipboard.size(), 3);
    EXPECT_EQ(modal.toasts.size(), 2);
}

// Names the single effect a key may have. The test compares each recorder with it, so a key with
// two effects fails.
enum class Reached { nothing, close, submit, accept, acceptAndSave, save };

// A key press, the phase it happens in, and the one effect expected of it.
struct KeyCase
{
    const char *name;
    Phase phase;
    bool withAcceptAndSave;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    Reached expected;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class Keys : public testing::TestWithParam<KeyCase>
{
};

// Brings the controller into the wanted phase through scripted rounds, presses one key and checks
// every recorder.
TEST_P(Keys, ReachTheRuleOfTheirPhase)
{
    const KeyCase &kc = GetParam();
    Modal modal(kc.withAcceptAndSave);
    // Only the loading case waits on this gate; for the other phases releasing it at the end has
    // no round to free.
    auto gate = std::make_shared<Gate>();
    switch (kc.phase) {
    case Phase::loading:
        modal.strategy->enqueue(FakeEnhancementStrategy::Held{gate, finalStep(kFinishedPrompt)});
        break;
    case Phase::questions:
        modal.strategy->enqueue(ask({question("q1", "Who?")}));
        // Ctrl+Enter submits the form and starts another round, so that round needs an outcome as
        // well.
        modal.strategy->enqueue(finalStep(kFinishedPrompt));
        break;
    case Phase::comparison:
        modal.strategy->enqueue(finalStep(kFinishedPrompt));
        break;
    case Phase::error:
        modal.strategy->enqueue(std::make_exception_ptr(InferenceErrorException("x")));
        break;
    }
    auto &c = *modal.controller;
    c.start();
    // If the script did not reach the phase, the key checks below would test the wrong rule.
    ASSERT_EQ(c.phase(), kc.phase);
    // Taken after start(), so the difference below counts only the round that the key itself
    // started.
    const std::size_t callsBefore = modal.strategy->calls.size();

    const bool handled = c.handleKey(kc.key, int(kc.modifiers), kc.autoRepeat);

    // The return value tells the caller whether the key was used, so it must be false when nothing
    // happened.
    EXPECT_EQ(handled, kc.expected != Reached::nothing);
    EXPECT_EQ(modal.closeCount, kc.expected == Reached::close ? 1 : 0);
    EXPECT_EQ(modal.strategy->calls.size() - callsBefore, kc.expected == Reached::submit ? 1u : 0u);
    const QStringList enhanced{kFinishedPrompt};
    EXPECT_EQ(modal.accepted, kc.expected == Reached::accept ? enhanced : QStringList());
    EXPECT_EQ(modal.acceptedAndSaved, kc.expected == Reached::acceptAndSave ? enhanced : QStringList());
    EXPECT_EQ(modal.saved, kc.expected == Reached::save ? enhanced : QStringList());
    // Closed before the gate opens, so that the held round of the loading case is dropped instead
    // of finishing during teardown.
    modal.controller->markClosed();
    gate->release();
}

// Escape closes in each phase. Enter accepts only in the comparison, also from the keypad, which
// has its own key code and modifier. Ctrl+Enter submits questions, and in the comparison it
// accepts and saves if that handler exists, otherwise it just accepts. Shift does not select the
// saving variant. A repeated key from holding Enter is ignored, so it cannot accept a prompt by
// accident.
INSTANTIATE_TEST_SUITE_P(
    Cases, Keys,
    testing::Values(
        KeyCase{"escape_loading", Phase::loading, false, Qt::Key_Escape, {}, false, Reached::close},
        KeyCase{"escape_questions", Phase::questions, false, Qt::Key_Escape, {}, false, Reached::close},
        KeyCase{"escape_comparison", Phase::comparison, false, Qt::Key_Escape, {}, false, Reached::close},
        KeyCase{"escape_error", Phase::error, false, Qt::Key_Escape, {}, false, Reached::close},
        KeyCase{"ctrl_enter_questions_submits", Phase::questions, false, Qt::Key_Return, Qt::ControlModifier, false,
                Reached::submit},
        KeyCase{"plain_enter_questions_is_not_taken", Phase::questions, false, Qt::Key_Return, {}, false,
                Reached::nothing},
        KeyCase{"enter_comparison_accepts", Phase::comparison, false, Qt::Key_Return, {}, false, Reached::accept},
        KeyCase{"keypad_enter_comparison_accepts", Phase::comparison, false, Qt::Key_Enter, Qt::KeypadModifier, false,
                Reached::accept},
        KeyCase{"ctrl_enter_without_accept_and_save_accepts", Phase::comparison, false, Qt::Key_Return,
                Qt::ControlModifier, false, Reached::accept},
        KeyCase{"ctrl_enter_with_accept_and_save", Phase::comparison, true, Qt::Key_Return, Qt::ControlModifier,
                false, Reached::acceptAndSave},
        KeyCase{"shift_enter_comparison_accepts", Phase::comparison, true, Qt::Key_Return, Qt::ShiftModifier, false,
                Reached::accept},
        KeyCase{"ctrl_s_comparison_saves", Phase::comparison, false, Qt::Key_S, Qt::ControlModifier, false,
                Reached::save},
        KeyCase{"plain_s_comparison_is_not_taken", Phase::comparison, false, Qt::Key_S, {}, false, Reached::nothing},
        KeyCase{"ctrl_s_questions_is_not_taken", Phase::questions, false, Qt::Key_S, Qt::ControlModifier, false,
                Reached::nothing},
        KeyCase{"enter_loading_is_not_taken", Phase::loading, false, Qt::Key_Return, {}, false, Reached::nothing},
        KeyCase{"enter_error_is_not_taken", Phase::error, false, Qt::Key_Return, Qt::ControlModifier, false,
                Reached::nothing},
        KeyCase{"auto_repeat_is_ignored", Phase::comparison, false, Qt::Key_Return, {}, true, Reached::nothing}),
    [](const auto &param) { return std::string(param.param.name); });

// A phase and the footer hints it must show, in display order.
struct HintCase
{
    const char *name;
    Phase phase;
    bool withAcceptAndSave;
    QStringList expected; ///< "side:key:label"
};

void PrintTo(const HintCase &c, std::ostream *os)
{
    *os << c.name;
}

class FooterHints : public testing::TestWithParam<HintCase>
{
};

// Reaches the phase through one scripted round and compares the hints as flat strings, so a wrong
// side, key, label or position shows up in one readable list.
TEST_P(FooterHints, FollowThePhase)
{
    const HintCase &hc = GetParam();
    Modal modal(hc.withAcceptAndSave);
    auto gate = std::make_shared<Gate>();
    // Phases other than questions and comparison are scripted as a held round. A row for the error
    // phase would thus stop at the phase assertion until it gets a branch of its own.
    if (hc.phase == Phase::questions)
        modal.strategy->enqueue(ask({question("q1", "Who?")}));
    else if (hc.phase == Phase::comparison)
        modal.strategy->enqueue(finalStep(kFinishedPrompt));
    else
        modal.strategy->enqueue(FakeEnhancementStrategy::Held{gate, finalStep(kFinishedPrompt)});
    modal.controller->start();
    ASSERT_EQ(modal.controller->phase(), hc.phase);

    QStringList shown;
    for (const QVariant &hint : modal.controller->footerHints()) {
        const QVariantMap m = hint.toMap();
        shown.append(m["side"].toString() + ':' + m["key"].toString() + ':' + m["label"].toString());
    }
    EXPECT_EQ(shown, hc.expected);
    // Drops the held round of the loading row before its gate is released.
    modal.controller->markClosed();
    gate->release();
}

// Loading offers only Esc, since there is nothing to submit or accept yet. The "Accept & Save"
// hint depends on the handler: without it Ctrl+Enter still accepts, but the footer lists plain
// Enter only.
INSTANTIATE_TEST_SUITE_P(
    Cases, FooterHints,
    testing::Values(
        HintCase{"loading", Phase::loading, false, {"left:Esc:Reject"}},
        HintCase{"questions", Phase::questions, false, {"left:Esc:Reject", "right:Tab:Navigate", "right:Ctrl+↵:Submit"}},
        HintCase{"comparison",
                 Phase::comparison,
                 false,
                 {"left:Ctrl+S:Save", "left:Esc:Reject", "right:Tab:Navigate", "right:↵:Accept"}},
        HintCase{"comparison_with_accept_and_save",
                 Phase::comparison,
                 true,
                 {"left:Ctrl+S:Save", "left:Esc:Reject", "right:Tab:Navigate", "right:Ctrl+↵:Accept & Save",
                  "right:↵:Accept"}}),
    [](const auto &param) { return std::string(param.param.name); });

// The count that telemetry reports as output tokens is a word count. A run of mixed white space
// separates once, and white space at the ends adds nothing: "  two  words " gives 2, and text of
// white space only gives 0.
TEST(EnhancementModalControllerTest, ApproxTokenCountSplitsAtWhiteSpaceRuns)
{
    const std::vector<std::pair<QString, int>> cases{
        {"", 0}, {"   \n\t", 0}, {"one", 1}, {"  two  words ", 2}, {"a\n\nb\tc   d", 4}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(EnhancementModalController::approxTokenCount(text), expected) << text.toStdString();
}
