#include "await.h"
#include "core/auth/authnotifier.h"
#include "core/auth/authservice.h"
#include "core/auth/browserauthservice.h"
#include "core/auth/sessionkeys.h"
#include "core/errors/detachedtask.h"
#include "core/network/httpclient.h"
#include "fakeclock.h"
#include "memorysecurestore.h"
#include "presentation/auth/authscreencontroller.h"
#include "scriptedbrowser.h"
#include "standinaccountservice.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// Records only that the sign-in ended, not how. Both references must outlive the task, which
// resumes after its caller has moved on.
QCoro::Task<void> signInUntilEnded(AuthNotifier &notifier, bool &ended)
{
    co_await notifier.signInWithBrowser();
    ended = true;
}

class AuthNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(service.isRunning()); }

    /// The notifier as start-up makes it, once its check of the stored session is over.
    AuthNotifier &startNotifier()
    {
        // The new notifier is built before the assignment destroys the one from an earlier call;
        // references to that one dangle afterwards.
        started = std::make_unique<AuthNotifier>(&auth, &browserAuth);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !started->isCheckingStoredSession(); }, 10000));
        return *started;
    }

    // The order matters: later members are handed references or pointers to earlier ones, and
    // destruction in reverse lets the notifier go while its services still exist.
    StandInAccountService service;
    ServiceEndpoints endpoints = service.endpoints();
    HttpClient http{service.caCertificates()};
    MemorySecureStore store;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc());
    AuthService auth{http, endpoints, store, nullptr, clock};
    ScriptedBrowser browser{service};
    BrowserAuthService browserAuth{auth, endpoints, browser};
    std::unique_ptr<AuthNotifier> started;
};

TEST_F(AuthNotifierTest, AtStartUpAStoredSessionSignsInUntilItIsSevenDaysOld)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        AuthStatus status;
        QString email;
    };
    const QDateTime now = clock->now();
    // The token's expiry is an hour ahead in each stored case, so only the age since issue
    // separates the first two: 601,200 seconds still signs in, 604,800 does not.
    const auto stored = [&](qint64 issuedSecondsAgo) {
        store.entries = {
            {SessionKeys::accessToken, QStringLiteral("stored-access")},
            {SessionKeys::refreshToken, QStringLiteral("stored-refresh")},
            {SessionKeys::tokenExpiresAt, now.addSecs(3600).toString(Qt::ISODateWithMs)},
            {SessionKeys::tokenIssuedAt, now.addSecs(-issuedSecondsAgo).toString(Qt::ISODateWithMs)},
            {SessionKeys::userProfile, QStringLiteral(R"({"email":"cached@example.test"})")},
        };
    };
    const std::vector<Case> cases{
        {"issued 6 days 23 hours ago", [&] { stored(6 * 86400 + 23 * 3600); }, AuthStatus::authenticated,
         QStringLiteral("cached@example.test")},
        {"issued 7 days ago", [&] { stored(7 * 86400); }, AuthStatus::unauthenticated, QString()},
        {"no session", [&] { store.entries.clear(); }, AuthStatus::unauthenticated, QString()},
        {"no keyring", [&] { stored(60); store.available = false; }, AuthStatus::unauthenticated, QString()},
        {"no cached profile and none to fetch",
         [&] {
             stored(60);
             store.entries.remove(SessionKeys::userProfile);
         },
         AuthStatus::unauthenticated, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The no-keyring case leaves the store switched off, so each round switches it on before
        // arranging its own state.
        store.available = true;
        c.arrange();
        const AuthNotifier &notifier = startNotifier();
        EXPECT_EQ(notifier.state().status, c.status);
        EXPECT_EQ(notifier.email(), c.email);
        EXPECT_TRUE(notifier.error().isEmpty());
    }
}

TEST_F(AuthNotifierTest, ASignInEndsAuthenticatedOrInErrorWithTheServicesCode)
{
    AuthNotifier &notifier = startNotifier();
    // The fault is spent after one request, so the second sign-in below reaches a working exchange
    // without any clearing.
    service.fail(QStringLiteral("/api/auth/code-exchange"), {.status = 500, .times = 1});
    EXPECT_EQ(await(notifier.signInWithBrowser()), QStringLiteral("injected"));
    EXPECT_EQ(notifier.state().status, AuthStatus::error);
    EXPECT_EQ(notifier.error(), QStringLiteral("Injected failure"));

    EXPECT_EQ(await(notifier.signInWithBrowser()), std::nullopt);
    EXPECT_EQ(notifier.state(), (AuthState{AuthStatus::authenticated, UserProfile{StandInAccountService::email}, std::nullopt}));

    // A later start finds the session and refreshes the profile quietly.
    service.resetRequests();
    // This destroys the first notifier, so the reference above must not be used from here on.
    AuthNotifier &restarted = startNotifier();
    EXPECT_EQ(restarted.email(), StandInAccountService::email);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.count(QStringLiteral("/api/me")) == 1; }, 10000));

    await(restarted.signOut());
    EXPECT_EQ(restarted.state(), AuthState{});
    EXPECT_TRUE(store.entries.isEmpty());
}

TEST_F(AuthNotifierTest, CancelEndsTheSignInAndOnlyTheLatestOneChangesTheState)
{
    AuthNotifier &notifier = startNotifier();
    AuthScreenController page(notifier);
    QSignalSpy signedIn(&page, &AuthScreenController::signedIn);
    browser.action = ScriptedBrowser::Action::stayIdle;

    page.signIn();
    EXPECT_TRUE(page.isSigningIn());
    page.signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.openedUrls.size() == 1; }, 5000));
    EXPECT_EQ(notifier.state().status, AuthStatus::loading);

    // The checks that follow do not wait, so cancel() has to reset page and notifier before it
    // returns.
    page.cancel();
    EXPECT_FALSE(page.isSigningIn());
    EXPECT_TRUE(page.error().isEmpty());
    EXPECT_EQ(notifier.state(), AuthState{});
    // The abandoned tab can no longer reach the program.
    const QUrl callback(QUrlQuery(browser.openedUrls.back()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // The redirect address carries the local port where the browser's answer was awaited; a
    // refused connection shows nothing listens there now.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(callback.port()));
    EXPECT_FALSE(probe.waitForConnected(5000));
    EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError);

    // A sign-in that would end after a newer one (here by its time limit) changes nothing.
    browserAuth.setCallbackTimeout(std::chrono::seconds(3));
    bool olderEnded = false;
    // The task runs at once up to its first suspension. The test relies on the 3-second limit
    // having been taken by then, because the next line puts the normal one back.
    startDetached(signInUntilEnded(notifier, olderEnded));
    browserAuth.setCallbackTimeout(BrowserAuthService::callbackTimeout);
    browser.action = ScriptedBrowser::Action::signIn;
    page.signIn();
    ASSERT_TRUE(signedIn.wait(20000));
    // Without this wait the checks below would prove little: the older sign-in must have ended
    // before they can show it changed nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return olderEnded; }, 10000));
    EXPECT_EQ(notifier.state().status, AuthStatus::authenticated);
    EXPECT_FALSE(page.isSigningIn());
    EXPECT_TRUE(page.error().isEmpty());
    EXPECT_EQ(signedIn.size(), 1);
}

TEST_F(AuthNotifierTest, TheSignInPageShowsTheErrorOrSaysTheSignInFailed)
{
    AuthNotifier &notifier = startNotifier();
    AuthScreenController page(notifier);
    browser.action = ScriptedBrowser::Action::deny;
    page.signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isSigningIn(); }, 20000));
    EXPECT_EQ(page.error(), QStringLiteral("Authentication was cancelled."));

    // Without an account service there is nothing to sign in to.
    AuthNotifier unavailable(nullptr, nullptr);
    EXPECT_FALSE(unavailable.isAvailable());
    AuthScreenController offline(unavailable);
    offline.signIn();
    // signIn() must come to an end even with null services, not leave the page busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offline.isSigningIn(); }, 5000));
    EXPECT_EQ(offline.error(), QStringLiteral("Sign in failed."));
}

} // namespace
} // namespace quillon::test
