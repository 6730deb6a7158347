#include "await.h"
#include "core/errors/detachedtask.h"
#include "core/auth/authservice.h"
#include "core/auth/pkce.h"
#include "core/auth/sessionkeys.h"
#include "core/network/httpclient.h"
#include "core/preferences/preferencekeys.h"
#include "core/preferences/preferencesservice.h"
#include "fakeclock.h"
#include "memorysecurestore.h"
#include "scriptedbrowser.h"
#include "standinaccountservice.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// The outer optional tells whether the call has ended, the inner one whether it gave a token, so a
// finished call without a token differs from one still pending.
QCoro::Task<void> tokenInto(AuthService &auth, std::optional<std::optional<QString>> &token)
{
    token = co_await auth.getAccessToken();
}

class AuthServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(service.isRunning()); }

    /// A code for this verifier, as the login page hands it to the browser.
    QString codeFor(const QString &verifier)
    {
        // The challenge in this query ties the code to the verifier: exchanging it later with any
        // other verifier is refused.
        QUrl login = endpoints.accountUrl(QStringLiteral("/auth/login"));
        login.setQuery(QStringLiteral("code_challenge=%1&redirect_uri=%2&state=st")
                           .arg(Pkce::codeChallenge(verifier),
                                QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:9/callback")))));
        HttpHeaders headers;
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")});
        // The redirect is read, not followed: the code is taken from the query of its Location
        // header, so nothing has to listen at the callback address.
        const HttpResponse redirect = await(http.post(endpoints.accountUrl(QStringLiteral("/auth/login")), headers,
                                                      ScriptedBrowser::form(login, ScriptedBrowser::Action::signIn)));
        EXPECT_EQ(redirect.status, 302);
        return QUrlQuery(QUrl::fromEncoded(redirect.header("Location"))).queryItemValue(QStringLiteral("code"));
    }

    AuthResult signIn()
    {
        const QString verifier = Pkce::codeVerifier();
        return await(auth.exchangeCode(codeFor(verifier), verifier));
    }

    /// Stores a session as a sign-in would have, with the times given.
    void storeSession(const QDateTime &expiresAt, const QDateTime &issuedAt)
    {
        store.entries = {
            {SessionKeys::accessToken, QStringLiteral("stored-access")},
            {SessionKeys::refreshToken, QStringLiteral("stored-refresh")},
            {SessionKeys::tokenExpiresAt, expiresAt.toUTC().toString(Qt::ISODateWithMs)},
            {SessionKeys::tokenIssuedAt, issuedAt.toUTC().toString(Qt::ISODateWithMs)},
            {SessionKeys::userProfile, QStringLiteral(R"({"email":"stored@example.test"})")},
        };
    }

    // Later members are built on earlier ones, so this order keeps those alive until auth is gone.
    // The directory likewise outlasts the preferences file kept in it.
    StandInAccountService service;
    ServiceEndpoints endpoints = service.endpoints();
    HttpClient http{service.caCertificates()};
    MemorySecureStore store;
    QTemporaryDir dir;
    PreferencesService preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc());
    AuthService auth{http, endpoints, store, &preferences, clock};
};

TEST_F(AuthServiceTest, ACodeExchangeStoresTheSessionAndTheDeviceIdStays)
{
    const AuthResult result = signIn();
    ASSERT_TRUE(result.isSuccess()) << result.error.value_or(QString()).toStdString();
    EXPECT_EQ(result.user->email, StandInAccountService::email);
    EXPECT_EQ(store.entries.value(SessionKeys::accessToken), result.tokens->accessToken);
    EXPECT_EQ(store.entries.value(SessionKeys::refreshToken), result.tokens->refreshToken);
    // Exact equality can be asked for because the issue time comes from the test's clock, not the
    // system's.
    EXPECT_EQ(store.entries.value(SessionKeys::tokenIssuedAt), clock->now().toUTC().toString(Qt::ISODateWithMs));
    EXPECT_EQ(QJsonDocument::fromJson(store.entries.value(SessionKeys::userProfile).toUtf8()).object(),
              (QJsonObject{{QStringLiteral("email"), StandInAccountService::email}}));
    // The expiry is kept exactly as the service wrote it.
    EXPECT_EQ(store.entries.value(SessionKeys::tokenExpiresAt), result.tokens->expiresAtText);
    EXPECT_TRUE(await(auth.hasValidSession()));

    const QString deviceId = preferences.readString(PreferenceKeys::authDeviceId).value_or(QString());
    // If no id was saved, the empty string parses to a null UUID, whose version is not Random, and
    // this fails.
    EXPECT_EQ(QUuid::fromString(deviceId).version(), QUuid::Random);
    ASSERT_TRUE(signIn().isSuccess());
    const QJsonArray exchanges = service.requests(QStringLiteral("/api/auth/code-exchange"));
    // The count is asserted first, since the loop below would pass without checking anything on an
    // empty array.
    ASSERT_EQ(exchanges.size(), 2);
    for (const QJsonValue &exchange : exchanges) {
        const QJsonObject body = QJsonDocument::fromJson(exchange[QStringLiteral("body")].toString().toUtf8()).object();
        EXPECT_EQ(body.value(QStringLiteral("deviceId")).toString(), deviceId);
        EXPECT_EQ(body.value(QStringLiteral("deviceName")).toString(), QStringLiteral("Quillon Desktop"));
    }
}

TEST_F(AuthServiceTest, FailedExchangesAnswerTheTextTheUserSees)
{
    struct Case
    {
        const char *name;
        std::function<void(QString &code, QString &verifier)> arrange;
        QString error;
        std::optional<QString> errorCode;
    };
    const QString exchangePath = QStringLiteral("/api/auth/code-exchange");
    const std::vector<Case> cases{
        {"the service rejects the code", [](QString &code, QString &) { code = QStringLiteral("made-up"); },
         QStringLiteral("Invalid or expired code"), QStringLiteral("invalid_grant")},
        {"the verifier does not match the challenge", [](QString &, QString &verifier) { verifier += QLatin1Char('x'); },
         QStringLiteral("Code verifier does not match"), QStringLiteral("invalid_verifier")},
        {"an error status without a text",
         [&](QString &, QString &) {
             // The status is 200 here, but the body is not JSON: a good status alone does not make
             // a success.
             service.fail(exchangePath, {.kind = StandInAccountService::FaultKind::nonJson, .status = 200, .times = 1});
         },
         QStringLiteral("Unexpected response from server. Please try again."), std::nullopt},
        {"a server failure with its error object",
         [&](QString &, QString &) { service.fail(exchangePath, {.status = 500, .times = 1}); },
         QStringLiteral("Injected failure"), QStringLiteral("injected")},
        {"the connection drops",
         [&](QString &, QString &) { service.fail(exchangePath, {.kind = StandInAccountService::FaultKind::dropConnection}); },
         QStringLiteral("Connection error. Please check your internet."), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString verifier = Pkce::codeVerifier();
        // The code has to be fetched before arrange() runs: it belongs to the original verifier,
        // so the one character appended afterwards is what makes the two disagree.
        QString code = codeFor(verifier);
        c.arrange(code, verifier);
        const AuthResult result = await(auth.exchangeCode(code, verifier));
        EXPECT_FALSE(result.isSuccess());
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.errorCode, c.errorCode);
        // The store is not emptied between cases, so a part of a session left by any failed
        // exchange would show here.
        EXPECT_TRUE(store.entries.isEmpty());
        // The dropped-connection case gives its fault no count, so it is removed here instead of
        // being left to run out.
        service.clearFaults();
    }
}

TEST_F(AuthServiceTest, AnAccessTokenIsUsedUpToItsExpiryAndRefreshedAfter)
{
    ASSERT_TRUE(signIn().isSuccess());
    const QString refreshPath = QStringLiteral("/api/auth/refresh");
    const QString issued = store.entries.value(SessionKeys::accessToken);
    const QDateTime expiresAt = QDateTime::fromString(store.entries.value(SessionKeys::tokenExpiresAt), Qt::ISODateWithMs);

    // The expiry instant itself still belongs to the token: one second before it and exactly at it
    // no refresh is made, one second after it the token is replaced.
    clock->set(expiresAt.addSecs(-1));
    EXPECT_EQ(await(auth.getAccessToken()), issued);
    clock->set(expiresAt);
    EXPECT_EQ(await(auth.getAccessToken()), issued);
    EXPECT_EQ(service.count(refreshPath), 0);

    clock->set(expiresAt.addSecs(1));
    const std::optional<QString> refreshed = await(auth.getAccessToken());
    ASSERT_TRUE(refreshed);
    EXPECT_NE(*refreshed, issued);
    EXPECT_EQ(store.entries.value(SessionKeys::accessToken), *refreshed);
    EXPECT_EQ(service.count(refreshPath), 1);

    // Asked for together, the expired token is refreshed once and both callers get the new one:
    // the service would refuse the replaced refresh token a second time.
    clock->set(QDateTime::fromString(store.entries.value(SessionKeys::tokenExpiresAt), Qt::ISODateWithMs).addSecs(1));
    std::optional<QString> first, second;
    // The pointers are parameters, not captures, on purpose: the temporary lambda is destroyed at
    // the end of this statement, and captures would go with it, while parameters are copied into
    // the coroutine's frame and stay valid when it resumes.
    startDetached([](AuthService *session, std::optional<QString> *token) -> QCoro::Task<void> {
        *token = co_await session->getAccessToken();
    }(&auth, &first));
    // The detached call has already run up to its first suspension, so this one arrives while that
    // work is under way.
    second = await(auth.getAccessToken());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 10000));
    EXPECT_EQ(first, second);
    // One refresh from the step before plus one shared by both callers makes two; separate
    // refreshes would make three.
    EXPECT_EQ(service.count(refreshPath), 2);

    // A refresh the service refuses leaves no token to use.
    clock->set(QDateTime::fromString(store.entries.value(SessionKeys::tokenExpiresAt), Qt::ISODateWithMs).addSecs(1));
    service.fail(refreshPath, {.status = 401, .times = 1});
    EXPECT_EQ(await(auth.getAccessToken()), std::nullopt);
}

// The program ends during a refresh two callers wait for: the service goes, then the HTTP
// client. Both callers get the refresh's end; neither is left waiting.
TEST_F(AuthServiceTest, CallersOfARefreshUnderWayGetItsEndWhenTheProgramEnds)
{
    ASSERT_TRUE(signIn().isSuccess());
    auto endingHttp = std::make_unique<HttpClient>(service.caCertificates());
    auto ending = std::make_unique<AuthService>(*endingHttp, endpoints, store, nullptr, clock);
    const auto refreshInto = [](AuthService &session, std::optional<AuthResult> &result) -> QCoro::Task<void> {
        result = co_await session.refreshToken();
    };
    std::optional<AuthResult> first, second;
    startDetached(refreshInto(*ending, first));
    startDetached(refreshInto(*ending, second));

    // No event loop runs between the start of the two tasks and the check below, so both results
    // must be filled in by the time the second reset returns.
    ending.reset();
    endingHttp.reset();

    ASSERT_TRUE(first && second) << "a caller was left waiting";
    EXPECT_FALSE(first->isSuccess());
    EXPECT_EQ(first->error, second->error);
}

TEST_F(AuthServiceTest, ASignInStaysValidForSevenWholeDaysAfterItsIssue)
{
    const QDateTime now = clock->now();
    struct Case
    {
        qint64 secondsAgo;
        bool valid;
    };
    // The limit is exclusive: seven days are 7 * 86400 = 604,800 seconds, which is already too
    // old, while 604,799 is still valid.
    for (const Case c : {Case{0, true}, Case{6 * 86400 + 23 * 3600, true}, Case{7 * 86400 - 1, true},
                         Case{7 * 86400, false}, Case{30 * 86400, false}}) {
        SCOPED_TRACE(c.secondsAgo);
        // The token's own expiry plays no part.
        storeSession(now.addSecs(-3600), now.addSecs(-c.secondsAgo));
        EXPECT_EQ(await(auth.hasValidSession()), c.valid);
    }
    store.entries.remove(SessionKeys::accessToken);
    EXPECT_FALSE(await(auth.hasValidSession()));
}

TEST_F(AuthServiceTest, AProfileRefusedWithATokenNotYetExpiredIsFetchedOnceThroughARefresh)
{
    ASSERT_TRUE(signIn().isSuccess());
    EXPECT_EQ(await(auth.getProfile()), UserProfile{StandInAccountService::email});
    service.resetRequests();

    // The service now refuses the token while the clock has not moved, so the stored expiry still
    // calls it good and only the refusal can lead to a refresh.
    service.expireAccessTokens();
    EXPECT_EQ(await(auth.getProfile()), UserProfile{StandInAccountService::email});
    // The counts are exact, so a loop of refusals and refreshes would fail here even if it ended
    // with the profile.
    EXPECT_EQ(service.count(QStringLiteral("/api/me")), 1);
    EXPECT_EQ(service.count(QStringLiteral("/api/auth/refresh")), 1);

    service.fail(QStringLiteral("/api/me"), {.status = 503, .times = 1});
    // A failed fetch answers with nothing, yet leaves the cached profile as it was.
    EXPECT_EQ(await(auth.getProfile()), std::nullopt);
    EXPECT_EQ(await(auth.getCachedProfile()), UserProfile{StandInAccountService::email});
}

TEST_F(AuthServiceTest, SigningOutWithTheServiceUnreachableStillForgetsTheSession)
{
    ASSERT_TRUE(signIn().isSuccess());
    service.fail(QStringLiteral("/api/auth/logout"), {.kind = StandInAccountService::FaultKind::dropConnection});
    await(auth.logout());
    EXPECT_TRUE(store.entries.isEmpty());
    // The device id is not part of the session and survives the sign-out.
    EXPECT_TRUE(preferences.readString(PreferenceKeys::authDeviceId));
    EXPECT_EQ(await(auth.getAccessToken()), std::nullopt);
    EXPECT_FALSE(await(auth.hasValidSession()));

    // With the service up, it hears of the sign-out with the token it issued.
    ASSERT_TRUE(signIn().isSuccess());
    const QString token = store.entries.value(SessionKeys::accessToken);
    service.clearFaults();
    service.resetRequests();
    await(auth.logout());
    // Told after the session is gone here.
    EXPECT_TRUE(store.entries.isEmpty());
    // logout() may return before this request has arrived, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.count(QStringLiteral("/api/auth/logout")) == 1; }, 10000));
    const QJsonArray logouts = service.requests(QStringLiteral("/api/auth/logout"));
    EXPECT_EQ(logouts.last()[QStringLiteral("headers")][QStringLiteral("Authorization")].toString(),
              QStringLiteral("Bearer ") + token);
}

TEST_F(AuthServiceTest, ASessionTheStoreRefusesToDeleteIsNeverUsedAgain)
{
    ASSERT_TRUE(signIn().isSuccess());
    const QHash<QString, QString> signedIn = store.entries;
    store.refusesRemoval = true;
    // The caller is told that the deletion failed, since the secrets are still stored. The reads
    // that follow must find no session although every entry is present, so they cannot go by the
    // store alone.
    EXPECT_THROW(await(auth.logout()), SecureStoreException);
    EXPECT_EQ(store.entries, signedIn);
    EXPECT_EQ(await(auth.getAccessToken()), std::nullopt);
    EXPECT_EQ(await(auth.getCachedProfile()), std::nullopt);
    EXPECT_FALSE(await(auth.hasValidSession()));

    // A later run tries the deletion again before it reads anything.
    AuthService stillRefused{http, endpoints, store, &preferences, clock};
    // This object has no memory of the sign-out; it can know of it only through the preferences it
    // shares with the first.
    EXPECT_FALSE(await(stillRefused.hasValidSession()));
    EXPECT_EQ(await(stillRefused.getAccessToken()), std::nullopt);
    store.refusesRemoval = false;
    AuthService deleted{http, endpoints, store, &preferences, clock};
    EXPECT_FALSE(await(deleted.hasValidSession()));
    EXPECT_TRUE(store.entries.isEmpty());
    // The mark has to go together with the entries: left behind, it would make a later run delete
    // the session of a new sign-in.
    EXPECT_FALSE(preferences.containsKey(PreferenceKeys::authSignOutUnfinished));

    // A new sign-in is used again.
    ASSERT_TRUE(signIn().isSuccess());
    EXPECT_TRUE(await(auth.hasValidSession()));
}

TEST_F(AuthServiceTest, ARefreshUnderWayAtSignOutStoresNothing)
{
    ASSERT_TRUE(signIn().isSuccess());
    // The test needs the token to live less than a day, so that asking for it now starts a
    // refresh.
    clock->advanceSeconds(86400);
    service.fail(QStringLiteral("/api/auth/refresh"), {.kind = StandInAccountService::FaultKind::slow, .delay = 500ms});
    std::optional<std::optional<QString>> refreshed;
    startDetached(tokenInto(auth, refreshed));
    // Signing out before the request arrives would miss the overlap being tested; the 500 ms delay
    // then holds the answer back while logout() runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.count(QStringLiteral("/api/auth/refresh")) == 1; }, 10000));
    await(auth.logout());
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.has_value(); }, 10000));
    // The caller gets no token either, although the service may well have issued one.
    EXPECT_EQ(*refreshed, std::nullopt);
    EXPECT_TRUE(store.entries.isEmpty());
}

TEST_F(AuthServiceTest, SessionsKeptInThePreferencesMoveToTheSecureStoreOnce)
{
    const QDateTime now = clock->now();
    // Four entries are written and no refresh token, hence the size of four checked below. The
    // expiry lies 600 seconds ahead, so the moved token can be returned without a refresh.
    preferences.writeString(PreferenceKeys::authAccessToken, QStringLiteral("old-access"));
    preferences.writeString(PreferenceKeys::authTokenExpiresAt, now.addSecs(600).toString(Qt::ISODateWithMs));
    preferences.writeString(PreferenceKeys::authTokenIssuedAt, now.addSecs(-60).toString(Qt::ISODateWithMs));
    preferences.writeString(PreferenceKeys::authUserProfile, QStringLiteral(R"({"email":"old@example.test"})"));

    // While the store is unavailable the preferences hold the only copy, so the move must neither
    // remove it nor be marked as done.
    store.available = false;
    EXPECT_EQ(await(auth.getAccessToken()), std::nullopt);
    EXPECT_FALSE(preferences.readBool(PreferenceKeys::authMigratedToSecure, false));
    EXPECT_EQ(preferences.readString(PreferenceKeys::authAccessToken), QStringLiteral("old-access"));

    store.available = true;
    EXPECT_EQ(await(auth.getAccessToken()), QStringLiteral("old-access"));
    EXPECT_EQ(await(auth.getCachedProfile()), UserProfile{QStringLiteral("old@example.test")});
    EXPECT_TRUE(await(auth.hasValidSession()));
    EXPECT_TRUE(preferences.readBool(PreferenceKeys::authMigratedToSecure, false));
    for (const QLatin1String key : PreferenceKeys::legacyAuthKeys)
        EXPECT_FALSE(preferences.containsKey(key)) << key.data();
    EXPECT_EQ(store.entries.size(), 4);

    // Once done, earlier entries appearing again are not moved over the secure store's.
    preferences.writeString(PreferenceKeys::authAccessToken, QStringLiteral("stale"));
    // The mark ends the move, not the absence of old keys, so the stale value is ignored.
    EXPECT_EQ(await(auth.getAccessToken()), QStringLiteral("old-access"));
}

TEST_F(AuthServiceTest, WithoutAKeyringTheSessionLastsThisRunAndTheUserIsToldOnce)
{
    store.available = false;
    QSignalSpy told(&auth, &AuthService::sessionNotRemembered);
    const AuthResult result = signIn();
    ASSERT_TRUE(result.isSuccess());
    EXPECT_FALSE(auth.isSessionRemembered());
    EXPECT_EQ(await(auth.getAccessToken()), result.tokens->accessToken);
    EXPECT_EQ(await(auth.getProfile()), UserProfile{StandInAccountService::email});
    ASSERT_TRUE(signIn().isSuccess());
    EXPECT_EQ(told.size(), 1);

    // The next run finds nothing.
    AuthService nextRun{http, endpoints, store, &preferences, clock};
    // A fresh object has no session in memory and meets the unavailable store: hasValidSession()
    // passes the exception on, while getAccessToken() answers with no token. Callers must expect
    // both.
    EXPECT_THROW(await(nextRun.hasValidSession()), SecureStoreException);
    EXPECT_EQ(await(nextRun.getAccessToken()), std::nullopt);

    // Unlike a refused deletion, signing out without a keyring does not throw, and the session
    // held in memory is dropped.
    await(auth.logout());
    EXPECT_EQ(await(auth.getAccessToken()), std::nullopt);
}

} // namespace
} // namespace quillon::test
