#include "await.h"
#include "core/auth/authservice.h"
#include "core/auth/browserauthservice.h"
#include "core/auth/sessionkeys.h"
#include "core/errors/detachedtask.h"
#include "core/network/httpclient.h"
#include "fakeclock.h"
#include "memorysecurestore.h"
#include "scriptedbrowser.h"
#include "standinaccountservice.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

/// The local addresses listening on port, from the kernel's own tables ("0100007F" is
/// 127.0.0.1); IPv6 entries are marked "v6".
QStringList listenersOn(quint16 port)
{
    QStringList found;
    // Both tables are needed: an IPv6 listener, even one that also takes IPv4 connections, appears
    // only in tcp6.
    for (const auto &[table, mark] : {std::pair{"/proc/net/tcp", ""}, std::pair{"/proc/net/tcp6", "v6 "}}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first line holds the column titles, not a socket.
        file.readLine();
        while (!file.atEnd()) {
            // The columns are padded with runs of spaces; simplified() reduces each run to one, so
            // the field positions below hold.
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // Fields: sl local_address rem_address st ...; state 0A is LISTEN.
            if (fields.size() < 4 || fields[3] != "0A")
                continue;
            // Address and port are hexadecimal, joined by a colon: "0100007F:1F90" is port 0x1F90,
            // which is 8080.
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() == 2 && local[1].toUInt(nullptr, 16) == port)
                found.append(QString::fromLatin1(mark) + QString::fromLatin1(local[0]));
        }
    }
    return found;
}

// The members are built in the order they are declared and destroyed in reverse, so each one that
// refers to another has to stand below it.
class BrowserAuthServiceTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps gtest from running the test's body without a service to talk to.
    void SetUp() override { ASSERT_TRUE(service.isRunning()); }

    /// The loopback port of the sign-in the browser was sent to.
    [[nodiscard]] quint16 callbackPort() const
    {
        const QUrl redirect(QUrlQuery(browser.openedUrls.back()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        return quint16(redirect.port());
    }

    StandInAccountService service;
    ServiceEndpoints endpoints = service.endpoints();
    HttpClient http{service.caCertificates()};
    MemorySecureStore store;
    // Starts at the real time, and no test here moves it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc());
    AuthService auth{http, endpoints, store, nullptr, clock};
    ScriptedBrowser browser{service};
    BrowserAuthService browserAuth{auth, endpoints, browser};
};

TEST_F(BrowserAuthServiceTest, TheBrowserSignsInThroughTheLoopbackServerWhichIsGoneAfterwards)
{
    // Optional, to tell "never looked" from "looked and found no listener".
    std::optional<QStringList> listeners;
    // Look at the server while the browser is out, before the page is submitted.
    browser.action = ScriptedBrowser::Action::stayIdle;
    // The idle browser never comes back, so this first sign-in ends by timeout after half a
    // second; its result is discarded.
    browserAuth.setCallbackTimeout(500ms);
    // Posted now but run only when await turns the event loop; callbackPort needs the browser to
    // have received its address by then.
    QTimer::singleShot(0, [&] { listeners = listenersOn(callbackPort()); });
    (void)await(browserAuth.startAuth());
    ASSERT_TRUE(listeners);
    EXPECT_EQ(*listeners, QStringList{QStringLiteral("0100007F")});

    browser.action = ScriptedBrowser::Action::signIn;
    const AuthResult result = await(browserAuth.startAuth());
    ASSERT_TRUE(result.isSuccess()) << result.error.value_or(QString()).toStdString();
    EXPECT_EQ(result.user->email, StandInAccountService::email);
    EXPECT_EQ(store.entries.value(SessionKeys::accessToken), result.tokens->accessToken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.callbackPage.has_value(); }, 10000));
    EXPECT_EQ(browser.callbackPage->status, 200);
    EXPECT_TRUE(browser.callbackPage->body.contains("Signed in successfully"));

    // Closed before startAuth returned: nothing answers on the port any more.
    EXPECT_TRUE(listenersOn(callbackPort()).isEmpty());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, callbackPort());
    // False both for a refused connection and for one still unanswered after two seconds.
    EXPECT_FALSE(late.waitForConnected(2000));

    // The login address carries exactly the challenge, the redirect and the state.
    const QUrl login = browser.openedUrls.back();
    EXPECT_EQ(login.path(), QStringLiteral("/auth/login"));
    const QUrlQuery query(login);
    QStringList names;
    for (const auto &[name, value] : query.queryItems())
        names.append(name);
    // queryItems keeps the order of the address, so this checks the order of the names as well as
    // the set.
    EXPECT_EQ(names, (QStringList{QStringLiteral("code_challenge"), QStringLiteral("redirect_uri"), QStringLiteral("state")}));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")).size(), 32);
    // Searched as encoded text, because reading the value back through QUrlQuery would hide
    // whether its colons and slashes were escaped.
    EXPECT_TRUE(login.toString(QUrl::FullyEncoded).contains(QStringLiteral("redirect_uri=http%3A%2F%2F127.0.0.1%3A")));
    // The window stepped back for the browser, twice, and came back on top each time.
    EXPECT_EQ(browser.alwaysOnTop, (std::vector<bool>{false, true, false, true}));
}

TEST_F(BrowserAuthServiceTest, EverySignInThatEndsWithoutACodeSaysWhy)
{
    // One way for a sign-in to fail: arrange sets it up on the fixture's shared objects, error is
    // what the program reports, and page is a piece of what the browser must show.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        // The first four cases share one text here; only the browser's page tells them apart.
        QString error;
        /// What the browser shows at the end; empty when it never reached the callback.
        QByteArray page;
    };
    const std::vector<Case> cases{
        {"the user denies", [&] { browser.action = ScriptedBrowser::Action::deny; },
         QStringLiteral("Authentication was cancelled."), "access_denied"},
        {"the state came back changed", [&] { service.tamperWithCallback(QStringLiteral("forged"), std::nullopt); },
         QStringLiteral("Authentication was cancelled."), "Security validation failed. Please try again."},
        {"the code came back empty", [&] { service.tamperWithCallback(std::nullopt, QString()); },
         QStringLiteral("Authentication was cancelled."), "No authorisation code received."},
        {"the error holds markup",
         [&] {
             browser.action = ScriptedBrowser::Action::deny;
             // Angle brackets, quotes and an ampersand must all reach the page as HTML entities,
             // or the browser would run the script.
             service.setDenyError(QStringLiteral("<script>alert(\"x\")</script> & more"));
         },
         QStringLiteral("Authentication was cancelled."),
         "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; more"},
        {"no browser opens", [&] { browser.opens = false; }, QStringLiteral("Could not open browser. Please try again."), ""},
        {"nobody comes back",
         [&] {
             browser.action = ScriptedBrowser::Action::stayIdle;
             browserAuth.setCallbackTimeout(500ms);
         },
         QStringLiteral("Authentication timed out. Please try again."), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so everything a case may change is put back before arrange
        // runs; otherwise one case's fault would carry over into the next.
        browser.reset();
        browserAuth.setCallbackTimeout(BrowserAuthService::callbackTimeout);
        service.tamperWithCallback(std::nullopt, std::nullopt);
        service.setDenyError(QStringLiteral("access_denied"));
        c.arrange();

        const AuthResult result = await(browserAuth.startAuth());
        EXPECT_FALSE(result.isSuccess());
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(store.entries.isEmpty());
        // The window returns to the top in every case, even when no browser could be opened.
        EXPECT_EQ(browser.alwaysOnTop, (std::vector<bool>{false, true}));
        if (c.page.isEmpty()) {
            EXPECT_FALSE(browser.callbackPage);
        } else {
            // The page is on its way when the sign-in ends; the browser reads it after.
            ASSERT_TRUE(QTest::qWaitFor([&] { return browser.callbackPage.has_value(); }, 10000));
            EXPECT_EQ(browser.callbackPage->status, 400);
            EXPECT_TRUE(browser.callbackPage->body.contains("Something went wrong"));
            EXPECT_TRUE(browser.callbackPage->body.contains(c.page)) << browser.callbackPage->body.toStdString();
        }
        // The scripted browser records the address before it refuses to open, so there is a port
        // to look up in that case too.
        EXPECT_TRUE(listenersOn(callbackPort()).isEmpty());
    }
}

// The program ends while the browser is still out: the sign-in ends as cancelled there and
// then, its port closed and the window back on top.
TEST_F(BrowserAuthServiceTest, ASignInStillWaitingEndsAsCancelledWhenTheServiceGoes)
{
    browser.action = ScriptedBrowser::Action::stayIdle;
    // A service of its own, held by pointer, because the fixture's browserAuth cannot be destroyed
    // in the middle of a test.
    auto ending = std::make_unique<BrowserAuthService>(auth, endpoints, browser);
    std::optional<AuthResult> result;
    // The lambda captures nothing and takes references as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would go with the temporary closure at the end
    // of this statement.
    startDetached([](BrowserAuthService &signIn, std::optional<AuthResult> &ended) -> QCoro::Task<void> {
        ended = co_await signIn.startAuth();
    }(*ending, result));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.openedUrls.size() == 1; }, 5000));
    const quint16 port = callbackPort();

    // No event loop runs between this and the checks below, so the destructor itself has to bring
    // the waiting sign-in to its end.
    ending.reset();

    ASSERT_TRUE(result) << "the sign-in was left waiting for its browser";
    EXPECT_EQ(result->error, QStringLiteral("Authentication was cancelled."));
    EXPECT_TRUE(listenersOn(port).isEmpty());
    EXPECT_EQ(browser.alwaysOnTop, (std::vector<bool>{false, true}));
}

/// Requests paths other than the callback, then lets the browser sign in.
QCoro::Task<void> strayRequestsThenSignIn(quint16 port, ScriptedBrowser *browser, std::vector<int> *statuses)
{
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
    HttpClient plain;
    for (const char *path : {"/favicon.ico", "/", "/callback/", "/CALLBACK?state=x"})
        statuses->push_back((co_await plain.get(base.resolved(QUrl(QString::fromLatin1(path))))).status);
    // The idle browser only recorded the address; opening it again with signIn set submits the
    // form.
    browser->action = ScriptedBrowser::Action::signIn;
    // A copy, because openInBrowser appends to openedUrls, which can move the elements and leave a
    // reference dangling.
    const QUrl login = browser->openedUrls.back();
    browser->openInBrowser(login);
}

TEST_F(BrowserAuthServiceTest, OtherPathsGetNotFoundAndTheWaitGoesOn)
{
    browser.action = ScriptedBrowser::Action::stayIdle;
    std::vector<int> statuses;
    QTimer::singleShot(0, [&] { startDetached(strayRequestsThenSignIn(callbackPort(), &browser, &statuses)); });
    const AuthResult result = await(browserAuth.startAuth());
    EXPECT_TRUE(result.isSuccess()) << result.error.value_or(QString()).toStdString();
    // The callback path is matched exactly: a trailing slash or capital letters give 404 too, and
    // none of the four requests ends the wait.
    EXPECT_EQ(statuses, (std::vector<int>{404, 404, 404, 404}));
}

} // namespace
} // namespace quillon::test
