/*
 * Puts the enhancement modal's view through its phases with scripted model replies and saves
 * pictures of them in each colour set. A test queues replies on the fake strategy, calls open() to
 * build the controller and show the view, waits for the phase it expects, and then calls shoot().
 * Where a field or button should take the focus, the test waits for that too, so the picture shows
 * a settled view. The last test saves no picture and checks a key press instead.
 */
#include "../dialogs/dialogharness.h"
#include "fakeenhancementstrategy.h"
#include "quickitems.h"
#include "screenshots.h"

#include "core/inference/inferenceerrors.h"
#include "core/theme/themenotifier.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/enhancement/enhancementqml.h"

#include <stdexcept>

using namespace quillon;
using namespace quillon::test;

namespace {

const QString originalPrompt = QStringLiteral("write a cover letter for a junior data analyst job, make it sound "
                                              "confident but not arrogant");
const QString enhancedPrompt = QStringLiteral(
    "You are an experienced career coach. Write a one-page cover letter for a junior data analyst position.\n\n"
    "- Open with a short, confident statement of interest in the role.\n"
    "- Highlight SQL, Python and dashboarding skills with one concrete example each.\n"
    "- Mention eagerness to learn from senior analysts without sounding arrogant.\n"
    "- Close with a polite call to action.\n\n"
    "Keep the tone warm and professional, and stay under 350 words.");

/// One enhancement view in the palette-sized card, its controller fed by a scripted model.
class EnhancementModalView : public ::testing::TestWithParam<AppThemeOption>
{
protected:
    void SetUp() override
    {
        // A static local registers the types once per process, though SetUp runs again for each
        // test and colour set.
        static const bool registered = [] {
            registerEnhancementTypes();
            return true;
        }();
        (void)registered;
        // The theme sits in the shared environment and outlasts the test, so each test sets its
        // own before open() builds the view.
        sharedEnvironment().container.themeNotifier().setTheme(GetParam());
    }

    void TearDown() override
    {
        // Still null when a test ends before open().
        if (controller)
            controller->markClosed();
    }

    // Opening starts the first round, so the replies must be queued before: with an empty queue
    // the fake throws. Passing std::nullopt stands for no installed model. The returned reference
    // is good until the fixture goes or open() runs again.
    EnhancementModalController &open(std::optional<QString> installedModel = QStringLiteral("qwen-1.5b"))
    {
        EnhancementModalController::Handlers handlers;
        handlers.close = [this] { ++closeCount; };
        handlers.accept = [this](const QString &t) { accepted.append(t); };
        handlers.saveToLibrary = [](const QString &) {};
        handlers.acceptAndSave = [](const QString &) {};

        EnhancementModalController::Services services;
        // Shares the fixture's fake rather than a copy of it, so a test can read in
        // strategy->calls what the controller asked.
        services.strategy = [s = strategy] { return std::static_pointer_cast<EnhancementStrategy>(s); };
        services.recordTelemetry = [](const EnhancementTelemetryEvent &) {};
        services.installedModelId = [installedModel] { return installedModel; };
        services.clock = std::make_shared<FakeClock>();
        services.copyToClipboard = [](const QString &) {};
        services.showInfoToast = [](const QString &) {};
        // Pins the pick that would otherwise vary, so pictures match between runs: a bound of 10
        // gives 3, a bound of 2 gives 1.
        services.funMessages = FunErrorMessages([](int bound) { return 3 % bound; });
        controller = std::make_unique<EnhancementModalController>(originalPrompt, std::move(handlers),
                                                                  std::move(services));
        view = harness.show(QStringLiteral("EnhancementModal.qml"),
                     {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller.get())}});
        return *controller;
    }

    // Searches the whole view unless given an item to start from, so open() must come first. Gives
    // null when nothing has that name.
    QQuickItem *find(const QString &name, QQuickItem *from = nullptr)
    {
        return test::itemsNamed(from ? from : view, name).value(0);
    }

    // False for a missing item as well as an unfocused one, so it can be polled while the view is
    // still building its fields.
    bool hasFocus(const char *name)
    {
        QQuickItem *item = find(QString::fromLatin1(name));
        return item && item->hasActiveFocus();
    }

    // Joins the phase and the colour set's id, so that the sets don't overwrite each other's
    // pictures.
    void shoot(const char *phase)
    {
        saveScreenshot(harness.window(),
                       QStringLiteral("enhancement-%1-%2").arg(QLatin1String(phase), GetParam().id()));
    }

    static EnhanceStep questions()
    {
        return AskStep{{
            {QStringLiteral("q1"), QStringLiteral("Which company or industry is the letter for?"),
             QStringLiteral("e.g. a fintech start-up")},
            {QStringLiteral("q2"), QStringLiteral("Is there one project or achievement you want to feature?"),
             std::nullopt},
            {QStringLiteral("q3"), QStringLiteral("How long should it be?"), std::nullopt},
        }};
    }

    std::shared_ptr<FakeEnhancementStrategy> strategy = std::make_shared<FakeEnhancementStrategy>();
    std::unique_ptr<EnhancementModalController> controller;
    int closeCount = 0;
    QStringList accepted;
    // Declared after the controller and so destroyed before it: the view was handed a bare pointer
    // to that controller.
    DialogHarness harness;
    QQuickItem *view = nullptr;
};

TEST_P(EnhancementModalView, Loading)
{
    auto gate = std::make_shared<Gate>();
    strategy->enqueue(FakeEnhancementStrategy::Held{gate, FinalStep{enhancedPrompt}});
    auto &modal = open();
    // The fake records the call and goes on to wait at the gate without suspending in between, so
    // once the call is seen, release() can't come too early.
    WAIT_UNTIL(strategy->calls.size() == 1);
    EXPECT_EQ(modal.phase(), EnhancementModalController::Phase::loading);
    shoot("loading");

    // A turn still held at the end would keep its coroutine, and all it holds, forever.
    gate->release();
    WAIT_UNTIL(modal.phase() != EnhancementModalController::Phase::loading);
}

TEST_P(EnhancementModalView, QuestionsWithOneAnswered)
{
    strategy->enqueue(questions());
    auto &modal = open();
    WAIT_UNTIL(modal.phase() == EnhancementModalController::Phase::questions);
    // The first field has the focus, so typing answers the first question.
    WAIT_UNTIL(hasFocus("answerField0"));
    typeText(harness.window(), QStringLiteral("A fintech start-up in Berlin"));
    // Ties the first field to the question with the id q1, whose answer the controller keeps under
    // that id.
    EXPECT_EQ(modal.answer(QStringLiteral("q1")), QStringLiteral("A fintech start-up in Berlin"));
    shoot("questions");
}

TEST_P(EnhancementModalView, Comparison)
{
    strategy->enqueue(FinalStep{enhancedPrompt});
    auto &modal = open();
    WAIT_UNTIL(modal.phase() == EnhancementModalController::Phase::comparison);
    WAIT_UNTIL(hasFocus("acceptButton"));
    shoot("comparison");
}

TEST_P(EnhancementModalView, FunError)
{
    strategy->enqueue(std::make_exception_ptr(std::runtime_error("backend crashed")));
    auto &modal = open();
    WAIT_UNTIL(modal.phase() == EnhancementModalController::Phase::error);
    WAIT_UNTIL(hasFocus("tryAgainButton"));
    shoot("error-fun");
}

TEST_P(EnhancementModalView, NoModelError)
{
    strategy->enqueue(std::make_exception_ptr(
        ModelNotAvailableException(ModelNotAvailableCause::notInstalled, std::nullopt)));
    auto &modal = open(std::nullopt);
    WAIT_UNTIL(modal.phase() == EnhancementModalController::Phase::error);
    // Asserted before the picture is taken, so a wrong kind of error leaves no misleading
    // screenshot.
    ASSERT_FALSE(modal.hasFunMessage());
    shoot("error-no-model");
}

TEST_P(EnhancementModalView, UnusableReplyError)
{
    // Unlike the two errors above, this is returned as a step and not thrown, so the round itself
    // ends normally and the controller has to turn the reply into the error phase.
    strategy->enqueue(UnusableReply{fallbackreason::badAction, QStringLiteral(R"({"action":"final","enhanced":""})")});
    auto &modal = open();
    WAIT_UNTIL(modal.phase() == EnhancementModalController::Phase::error);
    WAIT_UNTIL(hasFocus("tryAgainButton"));
    ASSERT_FALSE(modal.hasFunMessage());
    EXPECT_FALSE(find(QStringLiteral("acceptButton"))->isVisible());
    shoot("error-no-prompt");
}

/// Enter in an answer field submits; a model that finishes at once must not see that same
/// key accept the result it just produced.
TEST_P(EnhancementModalView, EnterInAnswerFieldSubmitsWithoutAccepting)
{
    strategy->enqueue(questions());
    // Taken by the second round, which the Enter key starts; it finishes without waiting at a
    // gate.
    strategy->enqueue(FinalStep{enhancedPrompt});
    auto &modal = open();
    WAIT_UNTIL(hasFocus("answerField0"));
    typeText(harness.window(), QStringLiteral("Berlin"));
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    WAIT_UNTIL(modal.phase() == EnhancementModalController::Phase::comparison);
    // Leaves time for a stray accept to arrive, since an immediate check could pass too early.
    QTest::qWait(50);
    EXPECT_TRUE(accepted.isEmpty());
    // One round from opening and one from submitting.
    ASSERT_EQ(strategy->calls.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(ColourSets, EnhancementModalView, ::testing::ValuesIn(test::colourSets),
                         [](const auto &info) { return info.param.id().toStdString(); });

} // namespace
