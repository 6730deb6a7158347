// A new user's first start, in the whole program on a private X server with its own session
// bus: the guide shows, "Skip" leaves it for next time, and a full walk goes from nothing to a
// working enhancement: a hot-key rebound with real key presses, the desktop's accessibility
// switched on through a stand-in accessibility bus, the tiny model installed over HTTPS from a
// server on 127.0.0.1, and the real enhance hot-key enhancing the try-it text.
#include "core/preferences/preferencekeys.h"
#include "httpsservers.h"
#include "memorysecurestore.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/onboarding/onboardingnotifier.h"
#include "presentation/onboarding/onboardingscreens.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/root/approotstate.h"
#include "quickitems.h"
#include "standinaccessibilitybus.h"
#include "standinaccountservice.h"
#include "testbrowser.h"
#include "screenshots.h"
#include "standinfilechooserportal.h"
#include "tinycatalog.h"
#include "wholeprogram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

using namespace quillon;

namespace {

using test::StandInAccessibilityBus;

class OnboardingDesktopTest : public test::WholeProgramTest
{
protected:
    /// Starts the program as on a new user's first day: nothing stored yet.
    void startFirstRun()
    {
        ASSERT_TRUE(host.desktop().isConnected());
        app = std::make_unique<QuillonApplication>(host.appSide(), HostServices{.hotKeys = &hotKeys}, adjustEnvironment);
        // The guide's window is the taller one, once the guide has drawn its first frame.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return guide() && app->window().isVisible() && app->window().size() == QSize(680, 600);
        }, 20000)) << "the guide never showed";
    }

    void restart()
    {
        app.reset();
        QTest::qWait(0);
    }

    [[nodiscard]] QQuickItem *guide() const
    {
        const QList<QQuickItem *> found = test::itemsNamed(app->window().contentItem(), QStringLiteral("onboardingScreen"));
        return found.isEmpty() ? nullptr : found.first();
    }

    [[nodiscard]] QString currentPage() const
    {
        QQuickItem *screen = guide();
        const auto *controller = screen ? screen->property("controller").value<OnboardingScreenController *>() : nullptr;
        return controller ? controller->currentPage() : QString();
    }

    [[nodiscard]] bool waitForPage(const QString &page, int timeoutMs = 10000) const
    {
        // Settled: the page has slid into place, so clicks land where it shows.
        return QTest::qWaitFor([&] { return currentPage() == page && guide()->property("settled").toBool(); }, timeoutMs);
    }

    [[nodiscard]] QQuickItem *visibleItem(const QString &name) const
    {
        return test::visibleItem(app->window().contentItem(), name);
    }
    [[nodiscard]] QString textOf(const QString &name) const
    {
        return test::visibleText(app->window().contentItem(), name);
    }

    /// Clicks the middle of the visible item of that name with the X server's pointer.
    [[nodiscard]] bool click(const QString &name)
    {
        QQuickItem *item = test::waitForClickable(app->window().contentItem(), name);
        if (item)
            pointerClick(item);
        return item != nullptr;
    }

    [[nodiscard]] PreferencesService &preferences() { return *app->container().preferences(); }
    [[nodiscard]] OnboardingNotifier &onboarding() { return app->container().onboardingNotifier(); }
    [[nodiscard]] bool isOnTop() const { return app->window().flags().testFlag(Qt::WindowStaysOnTopHint); }


    /// The catalogue names the tiny model on a local HTTPS server.
    void serveTinyModel()
    {
        ASSERT_TRUE(certificates.isValid());
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(QFile::copy(test::tinyModelPath, server.root() + QStringLiteral("/tiny-qwen2.gguf")));
        catalog = test::tinyCatalog(server.url(QStringLiteral("/tiny-qwen2.gguf")));
        adjustEnvironment = [this](AppEnvironment &environment) {
            environment.modelCatalogDocument = catalog;
            environment.trustedCertificatesFile = certificates.authorityFile();
            if (account) {
                environment.endpoints = account->endpoints();
                // The session's keeping is the sign-in tests' business; no keyring to unlock here.
                environment.secureStore = std::make_shared<test::MemorySecureStore>();
            }
        };
    }

    /// From the welcome page to target, through Get Started and each page's Next.
    void walkTo(const QString &target)
    {
        ASSERT_TRUE(waitForPage(QStringLiteral("welcome")));
        ASSERT_TRUE(click(QStringLiteral("getStartedButton")));
        ASSERT_TRUE(waitForPage(QStringLiteral("keybindings")));
        while (currentPage() != target) {
            const QString before = currentPage();
            ASSERT_TRUE(click(QStringLiteral("nextButton"))) << "no Next on " << before.toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return currentPage() != before && guide()->property("settled").toBool(); }, 10000));
        }
    }

    /// The model page: Install on the preselected tiny model, then the page moves on by itself.
    void installOnTheModelPage(const QString &pageAfter)
    {
        ASSERT_TRUE(waitForPage(QStringLiteral("model")));
        ASSERT_TRUE(click(QStringLiteral("installButton")));
        ASSERT_TRUE(waitForPage(pageAfter, 120000)) << "the download never finished, the page shows "
                                                    << currentPage().toStdString();
        EXPECT_TRUE(preferences().containsKey(PreferenceKeys::installedModel));
    }

    test::TestCertificates certificates;
    test::NginxServer server{certificates};
    QByteArray catalog;
    std::unique_ptr<test::StandInAccountService> account;
};

TEST_F(OnboardingDesktopTest, AFirstStartShowsTheGuideAndSkipLeavesItForTheNextShowAndStart)
{
    ASSERT_NO_FATAL_FAILURE(startFirstRun());
    ASSERT_TRUE(waitForPage(QStringLiteral("welcome")));
    EXPECT_EQ(textOf(QStringLiteral("pageTitle")), QStringLiteral("Welcome to Quillon"));

    ASSERT_TRUE(click(QStringLiteral("skipLink")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 10000)) << "Skip left the window up";
    EXPECT_TRUE(onboarding().isInProgress()) << "no model yet: skipping does not complete the guide";
    EXPECT_FALSE(preferences().containsKey(PreferenceKeys::onboardingCompleted));

    shell().showFromTray();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->window().isVisible(); }, 10000));
    EXPECT_TRUE(waitForPage(QStringLiteral("welcome"))) << "the next show brings the guide back";
    EXPECT_EQ(app->window().size(), QSize(680, 600));

    restart();
    ASSERT_NO_FATAL_FAILURE(startFirstRun());
    EXPECT_TRUE(waitForPage(QStringLiteral("welcome"))) << "the next start begins the guide again";
}

// A model file of the user's own, chosen on the model page through the desktop's portal: the
// page names it as loaded, and the guide goes on when the user says so.
TEST_F(OnboardingDesktopTest, AnOwnModelFileIsNamedAsLoadedBeforeTheGuideMovesOn)
{
    StandInAccessibilityBus accessibility(false);
    ASSERT_TRUE(accessibility.isReady());
    ASSERT_NO_FATAL_FAILURE(serveTinyModel());
    QTemporaryDir elsewhere;
    const QString own = elsewhere.filePath(QStringLiteral("my model.gguf"));
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, own));
    test::StandInFileChooserPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    portal.uris = {QUrl::fromLocalFile(own).toString()};
    ASSERT_NO_FATAL_FAILURE(startFirstRun());
    ASSERT_NO_FATAL_FAILURE(walkTo(QStringLiteral("permissions")));
    ASSERT_TRUE(click(QStringLiteral("continueWithoutButton")));
    ASSERT_TRUE(waitForPage(QStringLiteral("model")));

    ASSERT_TRUE(click(QStringLiteral("ownFileButton")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(QStringLiteral("modelLoaded")) || currentPage() != QLatin1String("model"); }, 60000));
    ASSERT_TRUE(visibleItem(QStringLiteral("modelLoaded"))) << "the page never said the file loaded; the guide shows "
                                                            << currentPage().toStdString();
    EXPECT_EQ(textOf(QStringLiteral("pageTitle")), QStringLiteral("Loaded my model.gguf"));
    EXPECT_EQ(preferences().getInstalledModel().value_or(InstalledModel{}).installPath, own);
    test::saveScreenshot(app->window(), QStringLiteral("onboarding-own-model-loaded"));
    EXPECT_EQ(currentPage(), QStringLiteral("model")) << "the guide moved on before the user saw it";

    ASSERT_TRUE(click(QStringLiteral("modelLoadedContinueButton")));
    EXPECT_TRUE(waitForPage(QStringLiteral("tryIt")));
}

TEST_F(OnboardingDesktopTest, AFullWalkEndsWithAWorkingEnhancementAndTheNextStartGoesToTheTray)
{
    StandInAccessibilityBus accessibility(false);
    ASSERT_TRUE(accessibility.isReady());
    ASSERT_NO_FATAL_FAILURE(serveTinyModel());
    ASSERT_NO_FATAL_FAILURE(startFirstRun());
    EXPECT_EQ(guide()->findChild<QQuickItem *>(QStringLiteral("onboardingDots"))->property("count").toInt(), 6)
        << "without an account service there is no sign-in and no consent to ask for";
    ASSERT_NO_FATAL_FAILURE(walkTo(QStringLiteral("keybindings")));

    // A new palette combination, recorded from real key presses.
    ASSERT_TRUE(click(QStringLiteral("shortcutChip")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(QStringLiteral("shortcutChipText")) == QStringLiteral("Press keys…"); }, 5000));
    key(QStringLiteral("ctrl+alt+k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(QStringLiteral("shortcutChipText")) == QStringLiteral("Ctrl+Alt+K"); }, 5000))
        << textOf(QStringLiteral("shortcutChipText")).toStdString();
    const QJsonObject stored = QJsonDocument::fromJson(preferences().readString(PreferenceKeys::customShortcuts).value_or(QString()).toUtf8()).object();
    EXPECT_EQ(stored.keys(), QStringList{QStringLiteral("openPalette")});
    ASSERT_TRUE(click(QStringLiteral("nextButton")));
    ASSERT_TRUE(waitForPage(QStringLiteral("features")));
    ASSERT_TRUE(click(QStringLiteral("nextButton")));

    // The accessibility bus is off: the page asks, the desktop's switch is flipped by the user.
    ASSERT_TRUE(waitForPage(QStringLiteral("permissions")));
    EXPECT_EQ(textOf(QStringLiteral("pageTitle")), QStringLiteral("Accessibility Permission"));
    ASSERT_TRUE(click(QStringLiteral("grantButton")));
    ASSERT_TRUE(accessibility.waitForLine(QStringLiteral("set true"), 10000)) << "Grant Permission never asked the bus";
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(QStringLiteral("requestedLine")) != nullptr; }, 5000));
    EXPECT_FALSE(isOnTop()) << "the window stays out of the way of the desktop's settings";
    EXPECT_EQ(textOf(QStringLiteral("pageTitle")), QStringLiteral("Accessibility Permission"));
    accessibility.switchOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(QStringLiteral("pageTitle")) == QStringLiteral("Permission Granted"); }, 5000))
        << "the page never saw the switch turned on";
    EXPECT_TRUE(isOnTop());
    ASSERT_TRUE(click(QStringLiteral("continueButton")));

    ASSERT_NO_FATAL_FAILURE(installOnTheModelPage(QStringLiteral("tryIt")));

    // The user's own words, typed into the field, are what the real hot-key enhances.
    const QString edited = QStringLiteral("ask the team to move friday's release review");
    ASSERT_TRUE(click(QStringLiteral("tryItField")));
    key(QStringLiteral("ctrl+a"));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), edited});
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding().pendingEnhanceText() == std::optional(edited); }, 10000))
        << onboarding().pendingEnhanceText().value_or(QString()).toStdString();
    key(QStringLiteral("ctrl+shift+e"));
    OnboardingScreens &screens = shell().onboarding();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.enhancement() != nullptr; }, 10000)) << "the hot-key opened nothing";
    EnhancementModalController &modal = *screens.enhancement();
    EXPECT_EQ(modal.conversation().originalPrompt(), edited);
    ASSERT_NO_FATAL_FAILURE(waitForComparison(modal));
    const QString enhanced = modal.enhancedText();
    ASSERT_FALSE(enhanced.trimmed().isEmpty());
    key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.enhancement() == nullptr; }, 10000)) << "Accept left the dialog up";
    // The field keeps line feeds for any line break the random model wrote.
    QString expected = enhanced;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString field = textOf(QStringLiteral("tryItField"));
    field.replace(QChar(0x2029), QLatin1Char('\n'));
    EXPECT_EQ(field, expected);
    EXPECT_EQ(onboarding().pendingEnhanceText().value_or(QString()).replace(QChar(0x2029), QLatin1Char('\n')), field);

    ASSERT_TRUE(click(QStringLiteral("gotItButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 10000));
    EXPECT_TRUE(onboarding().isCompleted());
    EXPECT_TRUE(preferences().readBool(PreferenceKeys::onboardingCompleted, false));

    restart();
    app = std::make_unique<QuillonApplication>(host.appSide(), HostServices{.hotKeys = &hotKeys}, adjustEnvironment);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 30000))
        << "the next start did not go straight to the tray";
    EXPECT_EQ(app->container().appRootState().screenName(), QStringLiteral("palette"));
}

/// With the maker's account service (a stand-in on 127.0.0.1) the guide has its sign-in and
/// consent pages; the sign-in page moves on only after a real browser sign-in.
class SignedOnboardingDesktopTest : public OnboardingDesktopTest
{
protected:
    void SetUp() override
    {
        account = std::make_unique<test::StandInAccountService>();
        ASSERT_TRUE(account->isRunning());
        ASSERT_TRUE(browserHome.isValid());
        ASSERT_TRUE(test::useTestBrowser(QStringLiteral(QUILLON_TEST_BROWSER), browserHome.path(),
                                         browserHome.filePath(QStringLiteral("result.json")), *account));
    }

    QTemporaryDir browserHome;
};

TEST_F(SignedOnboardingDesktopTest, TheSignInPageMovesOnOnlyAfterABrowserSignInAndConsentIsStored)
{
    StandInAccessibilityBus accessibility(true);
    ASSERT_TRUE(accessibility.isReady());
    ASSERT_NO_FATAL_FAILURE(serveTinyModel());
    ASSERT_NO_FATAL_FAILURE(startFirstRun());
    ASSERT_EQ(guide()->findChild<QQuickItem *>(QStringLiteral("onboardingDots"))->property("count").toInt(), 8);
    ASSERT_NO_FATAL_FAILURE(walkTo(QStringLiteral("auth")));

    EXPECT_EQ(visibleItem(QStringLiteral("skipLink")), nullptr) << "the sign-in page offers no way around it";
    QTest::qWait(1000);
    EXPECT_EQ(currentPage(), QStringLiteral("auth")) << "the page moved on without a sign-in";
    ASSERT_TRUE(click(QStringLiteral("signInButton")));
    ASSERT_TRUE(waitForPage(QStringLiteral("permissions"), 120000)) << "the browser sign-in never moved the page on";

    // Here the bus applies the request at once, as the desktops' launchers do.
    ASSERT_TRUE(click(QStringLiteral("grantButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(QStringLiteral("pageTitle")) == QStringLiteral("Permission Granted"); }, 5000));
    ASSERT_TRUE(click(QStringLiteral("continueButton")));
    ASSERT_NO_FATAL_FAILURE(installOnTheModelPage(QStringLiteral("telemetryConsent")));

    // The switch left off is a refusal, stored as one.
    ASSERT_TRUE(click(QStringLiteral("continueButton")));
    ASSERT_TRUE(waitForPage(QStringLiteral("tryIt")));
    EXPECT_TRUE(preferences().containsKey(PreferenceKeys::telemetryConsentGranted));
    EXPECT_FALSE(preferences().readBool(PreferenceKeys::telemetryConsentGranted, true));

    ASSERT_TRUE(click(QStringLiteral("skipLink")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 10000));
    EXPECT_TRUE(onboarding().isCompleted()) << "with a model installed, Skip completes the guide";
}

} // namespace
