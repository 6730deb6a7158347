// The guide's rules: when it counts as completed, which pages a build shows, and the pages
// that move on by themselves, through the real root view.

#include "onboardingharness.h"

#include "core/models/installedmodel.h"
#include "core/preferences/preferencekeys.h"
#include "core/preferences/preferencesservice.h"
#include "presentation/toast/toast.h"

#include <QDir>
#include <QFile>
#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Builds the record alone and writes nothing at path. The size of 4 has to stay equal to what
// writeOwnModelFile puts on disk.
InstalledModel installedModelAt(const QString &path)
{
    InstalledModel model;
    model.modelId = QStringLiteral("tiny");
    model.installPath = path;
    model.bytes = 4;
    model.installedAt = QDateTime::currentDateTimeUtc();
    model.lastVerifiedAt = model.installedAt;
    return model;
}

// A model file of the user's own, outside the models folder: four bytes, as installedModelAt records.
QString writeOwnModelFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("mine.gguf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GGUF");
    return path;
}

// Runs one notifier from start to completion, then reads the outcome twice: from that notifier's
// status and from what the preferences kept.
TEST(OnboardingNotifier, CompletesOnlyOnceAModelIsInstalled)
{
    // In each case, after is the status of the notifier that ran the guide, while stored is both
    // the saved flag and what a fresh notifier concludes from it.
    struct Case
    {
        const char *name;
        bool withPreferences;
        bool modelInstalled;
        OnboardingNotifier::Status after;
        bool stored;
    };
    const Case cases[] = {
        // The skip of a first-timer: shown again at the next show and the next start.
        {"no model yet", true, false, OnboardingNotifier::Status::inProgress, false},
        {"a model installed", true, true, OnboardingNotifier::Status::completed, true},
        // Nothing to check against and nothing to store: the guide ends.
        {"no preferences", false, false, OnboardingNotifier::Status::completed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        std::unique_ptr<PreferencesService> preferences;
        if (c.withPreferences)
            preferences = std::make_unique<PreferencesService>(dir.filePath(QStringLiteral("preferences.ini")));
        // The pointer is used unchecked, so a case that sets modelInstalled must set
        // withPreferences too. No tiny.gguf is ever written, so completion here goes by the record
        // and not by a file on disk.
        if (c.modelInstalled)
            preferences->setInstalledModel(installedModelAt(dir.filePath(QStringLiteral("tiny.gguf"))));
        OnboardingNotifier notifier(preferences.get());
        // Holds for the case with a model as well: an installed model does not by itself count as
        // a finished guide.
        EXPECT_EQ(notifier.status(), OnboardingNotifier::Status::notStarted);
        notifier.startOnboarding();
        notifier.completeOnboarding();
        EXPECT_EQ(notifier.status(), c.after);
        if (preferences) {
            EXPECT_EQ(preferences->hasCompletedOnboarding(), c.stored);
            // The second notifier shares nothing with the first but the preferences, so its answer
            // has to come from there. With no model yet, the first one stays in progress and this
            // one still reports not completed.
            EXPECT_EQ(OnboardingNotifier(preferences.get()).isCompleted(), c.stored) << "as the next start sees it";
        }
    }
}

TEST(OnboardingNotifier, TheEnhanceHotkeyTakesThePendingTextUnlessBlank)
{
    OnboardingNotifier notifier(nullptr);
    QSignalSpy opened(&notifier, &OnboardingNotifier::enhanceTextChanged);
    // An absent text and one of nothing but whitespace both count as blank. The spy is read after
    // both rounds, so a signal from either one fails the test.
    for (const std::optional<QString> &blank : {std::optional<QString>(), std::optional(QStringLiteral(" \n\t"))}) {
        notifier.setPendingEnhanceText(blank);
        notifier.enhancePendingText();
    }
    EXPECT_EQ(opened.count(), 0);
    notifier.setPendingEnhanceText(QStringLiteral("my own words"));
    notifier.enhancePendingText();
    EXPECT_EQ(notifier.enhanceText(), std::optional(QStringLiteral("my own words")));
}

// Walks the whole guide once with an account service and once without, which adds the auth and
// telemetryConsent pages, and compares the page list, the number of dots and the skip link on each
// page.
TEST(OnboardingScreen, ThePagesAndDotsFollowTheAccountServiceAndSkipIsOfferedWhereItMayBe)
{
    struct Case
    {
        const char *name;
        bool accountService;
        QStringList pages;
    };
    const Case cases[] = {
        {"with an account service", true,
         {"welcome", "keybindings", "features", "auth", "permissions", "model", "telemetryConsent", "tryIt"}},
        {"without one", false, {"welcome", "keybindings", "features", "permissions", "model", "tryIt"}},
    };
    // The other pages, auth, permissions, model and telemetryConsent, must show no skip link. A
    // new page belongs in this list only if it may be skipped.
    const QStringList skippable{"welcome", "keybindings", "features", "tryIt"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty function leaves the environment as the fixture made it, since the harness calls
        // configure only when it is set.
        test::OnboardingHarness harness(c.accountService ? test::withAccountService : std::function<void(AppEnvironment &)>{});
        ASSERT_TRUE(harness.show());
        EXPECT_EQ(harness.window.size(), QSize(680, 600));
        OnboardingScreenController *screen = harness.controller();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->pages(), c.pages);
        EXPECT_EQ(harness.screen()->findChild<QQuickItem *>(QStringLiteral("onboardingDots"))->property("count").toInt(),
                  c.pages.size());
        // Walking by each page's "next", the pages that wait for something included.
        for (const QString &page : c.pages) {
            // Waits for the page to settle as well as to be current, so the skip link is not
            // looked up in the middle of a page change.
            ASSERT_TRUE(harness.waitForPage(page)) << page.toStdString();
            EXPECT_EQ(harness.visibleItem(QStringLiteral("skipLink")) != nullptr, skippable.contains(page)) << page.toStdString();
            screen->next();
        }
        // The loop calls next() on the last page too: without an account service that is six calls
        // for six pages, of which five move and the sixth must leave tryIt in place.
        EXPECT_EQ(screen->currentPage(), QStringLiteral("tryIt")) << "the last page has no next";
    }
}

TEST(OnboardingScreen, AReplayWithAModelInUseMovesPastTheModelPageByItself)
{
    // Declared before the harness, so the directory and the model file in it are removed only
    // after the app that refers to them is gone.
    QTemporaryDir own;
    const QString ownFile = writeOwnModelFile(own);
    // Both values are stored before the app starts, so it comes up as a returning user's would,
    // with no guide on screen until startOnboarding() asks for one.
    test::OnboardingHarness harness({}, [&](PreferencesService &preferences) {
        preferences.setOnboardingCompleted();
        preferences.setInstalledModel(installedModelAt(ownFile));
    });
    ASSERT_TRUE(harness.show());
    EXPECT_EQ(harness.controller(), nullptr) << "a returning user starts in the palette";
    harness.onboarding().startOnboarding();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.controller() != nullptr; }, 5000));
    // The test stops calling next() once the model page is current. The move on to tryIt, which
    // follows directly when there is no account service, can then come only from the page itself.
    while (harness.controller()->currentPage() != QLatin1String("model"))
        harness.controller()->next();
    EXPECT_TRUE(harness.waitForPage(QStringLiteral("tryIt"), 10000)) << "the page stayed on the model picker";
}

// A toast over the guide (a combination the desktop refuses, say) leaves the page's button in view.
TEST(OnboardingScreen, AToastLeavesThePagesButtonInView)
{
    test::OnboardingHarness harness;
    ASSERT_TRUE(harness.show());
    harness.controller()->next();
    ASSERT_TRUE(harness.waitForPage(QStringLiteral("keybindings")));

    harness.app.container->toast().showWarning(QStringLiteral("That combination is already used by another action"));

    QQuickItem *card = test::itemsNamed(harness.root.get(), QStringLiteral("toastCard")).value(0);
    ASSERT_TRUE(card);
    // The card fades in, so its place is measured only once it is fully opaque.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->opacity() == 1; }, 5000));
    QQuickItem *next = harness.visibleItem(QStringLiteral("nextButton"));
    ASSERT_TRUE(next);
    // Both rectangles are in scene coordinates and can be compared directly. The check after this
    // one keeps the card inside the window, so it cannot pass by clearing the button from off
    // screen.
    EXPECT_FALSE(test::sceneRect(card).intersects(test::sceneRect(next)));
    EXPECT_TRUE(QRectF(QPointF(0, 0), harness.window.size()).contains(test::sceneRect(card)));
}

/// The guide on its permission page, the desktop's accessibility bus switched off.
void showPermissionsWithTheBusOff(test::OnboardingHarness &harness)
{
    // Set before the guide is shown, so that the page's own check already finds the bus off. A
    // failed ASSERT in here leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    harness.app.host.accessibilityGranted = false;
    ASSERT_TRUE(harness.show());
    while (harness.controller()->currentPage() != QLatin1String("permissions"))
        harness.controller()->next();
    ASSERT_TRUE(harness.waitForPage(QStringLiteral("permissions")));
}

// Follows one step controller through its life: a single check on arrival, a request and polling
// after grant(), an end to polling once the host says yes, and its destruction when the page is
// left.
TEST(OnboardingScreen, ThePermissionPageAsksOnceThenPollsUntilAllowedAndStopsWithThePage)
{
    test::OnboardingHarness harness;
    ASSERT_NO_FATAL_FAILURE(showPermissionsWithTheBusOff(harness));
    auto *step = harness.visibleItem(QStringLiteral("permissionsStep"))->property("step").value<PermissionsStepController *>();
    ASSERT_TRUE(step);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.app.host.count(QStringLiteral("checkAccessibility")) == 1; }, 5000));
    EXPECT_FALSE(step->isPolling()) << "nothing is asked again before the user asks for it";

    step->grant();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step->isRequested(); }, 5000));
    EXPECT_EQ(harness.app.host.count(QStringLiteral("requestAccessibility")), 1);
    EXPECT_TRUE(step->isPolling());
    // The stay-on-top hint is off for as long as the request is open and has to be back once
    // access is granted.
    EXPECT_FALSE(harness.window.flags().testFlag(Qt::WindowStaysOnTopHint));
    // Only the fake host's answer changes here. The step gets no call from the test, so it can
    // learn of the grant only by asking again.
    harness.app.host.accessibilityGranted = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return step->isGranted(); }, 5000));
    EXPECT_FALSE(step->isPolling());
    EXPECT_TRUE(harness.window.flags().testFlag(Qt::WindowStaysOnTopHint));

    // A page left while it still polls takes its polling with it.
    harness.app.host.accessibilityGranted = false;
    // QPointer turns null when the object is destroyed, so it can be tested after the page is
    // gone, when step itself would dangle.
    QPointer<PermissionsStepController> gone(step);
    step->grant();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step->isPolling(); }, 5000));
    harness.controller()->next();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 5000));
}

// A user who keeps the accessibility bus off (or whose desktop has none) still finishes the guide.
TEST(OnboardingScreen, ThePermissionPageLetsTheUserGoOnWithoutTheBusByButtonOrEscape)
{
    // Each way out gets a harness of its own, so the host's call counts start from zero and the
    // second round does not inherit the first one's page.
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "the button");
        test::OnboardingHarness harness;
        ASSERT_NO_FATAL_FAILURE(showPermissionsWithTheBusOff(harness));
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.app.host.count(QStringLiteral("checkAccessibility")) == 1; }, 5000));
        QQuickItem *missing = harness.visibleItem(QStringLiteral("missingLine"));
        ASSERT_NE(missing, nullptr);
        EXPECT_TRUE(missing->property("text").toString().contains(QStringLiteral("Replay Onboarding")));

        if (byEscape) {
            QTest::keyClick(&harness.window, Qt::Key_Escape);
        } else {
            QQuickItem *button = harness.visibleItem(QStringLiteral("continueWithoutButton"));
            ASSERT_NE(button, nullptr);
            test::click(button);
        }
        EXPECT_TRUE(harness.waitForPage(QStringLiteral("model")));
        // Going on without the bus must not send the desktop a request on the way.
        EXPECT_EQ(harness.app.host.count(QStringLiteral("requestAccessibility")), 0);
    }
}

// The getter returns a plain bool and cannot tell a refusal from a question never answered, so the
// stored key is checked too: absent at first, then present with the value false.
TEST(OnboardingScreen, ConsentLeftOffIsStoredAsARefusal)
{
    test::OnboardingHarness harness(test::withAccountService);
    ASSERT_TRUE(harness.show());
    EXPECT_FALSE(harness.app.container->preferences()->containsKey(PreferenceKeys::telemetryConsentGranted));
    harness.controller()->continueWithTelemetryConsent(false);
    EXPECT_TRUE(harness.app.container->preferences()->containsKey(PreferenceKeys::telemetryConsentGranted));
    EXPECT_FALSE(harness.app.container->preferences()->isTelemetryConsentGranted());
}

TEST(OnboardingScreen, TheModelCardsScrollUnderTheButtonsWithoutShowingThrough)
{
    test::OnboardingHarness harness;
    ASSERT_TRUE(harness.show());
    while (harness.controller()->currentPage() != QLatin1String("model"))
        harness.controller()->next();
    ASSERT_TRUE(harness.waitForPage(QStringLiteral("model")));
    QQuickItem *cards = nullptr;
    QQuickItem *button = nullptr;
    // The items are looked up again on each try because the page fills in over time. If the cards
    // fitted their list, none would reach the button and the comparison below would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        cards = harness.visibleItem(QStringLiteral("modelCards"));
        button = harness.visibleItem(QStringLiteral("ownFileButton"));
        return cards && button && cards->property("contentHeight").toDouble() > cards->height();
    }, 5000)) << "the guide's catalogue should overflow its list";

    // The button's pixels with the cards drawn and with none: the list's clip must keep them apart,
    // also when the window's content is drawn through a layer, as a grab of it is.
    const QRect buttonArea = button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).toAlignedRect();
    // grabToImage() delivers its picture later, so the event loop has to run until ready arrives.
    // A grab that takes longer than five seconds yields a null image.
    const auto grabButtonArea = [&] {
        const QSharedPointer<QQuickItemGrabResult> grab = harness.window.contentItem()->grabToImage();
        bool ready = false;
        QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&ready] { ready = true; });
        return QTest::qWaitFor([&ready] { return ready; }, 5000) ? grab->image().copy(buttonArea) : QImage();
    };
    const QImage withCards = grabButtonArea();
    // Zero opacity stops the cards from being drawn but keeps the list in its place, so the button
    // stays where buttonArea was measured.
    cards->setOpacity(0);
    const QImage withoutCards = grabButtonArea();
    // Two failed grabs would be equal null images and pass the comparison, so one of them has to
    // be shown to hold a picture.
    ASSERT_FALSE(withCards.isNull());
    EXPECT_EQ(withCards, withoutCards);
}

// Every tick of the animation timer wakes the process; a hidden Quillon should sleep.
class AnimationTickCounter final : public QObject
{
public:
    // Installed on the application object, this sees events before their receivers do. Returning
    // false passes each one on, so counting does not hold up the animations it watches.
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // inherits() matches by class name and accepts subclasses, so whichever driver is in use
        // is counted without naming its type.
        if (event->type() == QEvent::Timer && receiver->inherits("QAnimationDriver"))
            ++ticks;
        return false;
    }
    int ticks = 0;
};

// Finishes the guide, lets the hidden window come to rest with a full palette, and then counts
// animation ticks over a fixed stretch of time.
TEST(OnboardingScreen, ThePaletteItLeavesBehindHoldsStillOnceHidden)
{
    QTemporaryDir own;
    const QString modelFile = writeOwnModelFile(own);
    // Completion needs an installed model, as the notifier test above shows. The completed flag is
    // left unset so that the guide still opens.
    test::OnboardingHarness harness({}, [&](PreferencesService &preferences) {
        preferences.setInstalledModel(installedModelAt(modelFile));
    });
    // Added before the app is shown. The wait further down expects exactly this number of rows, so
    // the two 40s have to change together.
    for (int i = 0; i < 40; ++i)
        harness.app.addPrompt(QStringLiteral("Prompt %1").arg(i), QStringLiteral("Body %1").arg(i));
    ASSERT_TRUE(harness.show());
    while (harness.controller()->currentPage() != QLatin1String("tryIt"))
        harness.controller()->next();
    ASSERT_TRUE(harness.waitForPage(QStringLiteral("tryIt")));

    // As the last page's button does: the guide completes and the window goes away.
    QMetaObject::invokeMethod(harness.screen(), "finished");
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.shell->isWindowHidden(); }, 5000));
    // The hidden window still has to build its palette, so the test waits for the list to exist
    // and hold its rows before it measures.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<QQuickItem *> lists = test::itemsNamed(harness.root.get(), QStringLiteral("paletteList"));
        return !lists.isEmpty() && lists.first()->property("count").toInt() == 40;
    }, 5000));
    // The rows' own arrival may take a frame; from then on nothing should move.
    QTest::qWait(100);
    AnimationTickCounter counter;
    // Installed only now, so ticks from the guide, the hiding and the rows' arrival do not count.
    // Only the next second and a half does.
    QCoreApplication::instance()->installEventFilter(&counter);
    QTest::qWait(1500);
    QCoreApplication::instance()->removeEventFilter(&counter);
    EXPECT_EQ(counter.ticks, 0) << "something kept animating in the hidden window";
}

} // namespace
