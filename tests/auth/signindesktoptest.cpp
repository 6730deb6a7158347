// Signing in the way the user does: the sign-in page's button, the desktop's browser (headless
// Chromium standing in for it through xdg-open), the login page of the stand-in service, the
// redirect to the program's loopback server, and the tray menu that ends up showing the
// account. The keyring is a real Secret Service in the test's private session bus, or none.

#include "../desktop/wholeprogram.h"
#include "await.h"
#include "core/auth/accesstokensource.h"
#include "core/auth/authnotifier.h"
#include "core/auth/pkce.h"
#include "core/auth/sessionkeys.h"
#include "core/network/httpclient.h"
#include "core/telemetry/telemetryservice.h"
#include "core/theme/theme.h"
#include "data/securestore/keychainsecurestore.h"
#include "presentation/auth/authscreencontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/desktopservices.h"
#include "presentation/toast/toast.h"
#include "quickitems.h"
#include "scriptedbrowser.h"
#include "standinaccountservice.h"
#include "testbrowser.h"
#include "unlockedkeyring.h"

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QMenu>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace quillon::test {
namespace {

// Every line the program logs, to look for secrets in.
QMutex logMutex;
// Guarded by logMutex, since Qt calls the message handler on whichever thread logs. Nothing here
// clears it, so a search also covers the lines of earlier tests in the same process.
QStringList logLines;
// Saved by SetUp and put back by TearDown; recordLog passes each message on to it.
QtMessageHandler previousHandler = nullptr;

void recordLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock covers the append alone. The previous handler runs outside it, so a message
        // logged from there cannot block on this mutex, which is not recursive.
        QMutexLocker lock(&logMutex);
        logLines.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

/// The value the keyring holds for key under the service "Quillon", read with secret-tool;
/// none when it holds none.
std::optional<QString> keyringEntry(const QString &key)
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Quillon"), QStringLiteral("user"), key});
    // secret-tool exits with an error when no entry matches, which becomes "none" here, as does a
    // lookup that takes over ten seconds.
    if (!lookup.waitForFinished(10000) || lookup.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

bool logged(const QString &text)
{
    QMutexLocker lock(&logMutex);
    return std::any_of(logLines.cbegin(), logLines.cend(), [&](const QString &line) { return line.contains(text); });
}

/// The desktop's keyring, which while refusing keeps every entry it is asked to delete.
class KeyringRefusingDeletes final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_keyring.read(key); }
    QCoro::Task<void> write(QString key, QString value) override { return m_keyring.write(key, value); }
    QCoro::Task<void> remove(QString key) override
    {
        // With no co_await or co_return this is a plain function, so the exception leaves at the
        // call itself, before there is a task to await.
        if (refusing)
            throw SecureStoreException(QStringLiteral("the keyring refused to delete ") + key);
        return m_keyring.remove(key);
    }

    // Tests flip this while the program is using the store, which works because both hold the same
    // object.
    bool refusing = false;

private:
    KeychainSecureStore m_keyring;
};

class SignInDesktopTest : public WholeProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        ASSERT_TRUE(browserHome.isValid());
        // Installed before the program starts, so the lines it logs while starting are searched
        // for secrets too.
        previousHandler = qInstallMessageHandler(recordLog);
        ASSERT_TRUE(useTestBrowser(QStringLiteral(QUILLON_TEST_BROWSER), browserHome.path(), resultPath(), service));
        // The endpoints are captured by value. A test that assigns its own adjustEnvironment
        // replaces this one and has to set the endpoints again.
        adjustEnvironment = [endpoints = service.endpoints()](AppEnvironment &environment) { environment.endpoints = endpoints; };
    }

    void TearDown() override
    {
        // The window goes before the engine that runs its QML, and both go before the base class
        // tears down, because the theme and the sign-in state they use belong to the program.
        page.reset();
        engine.reset();
        WholeProgramTest::TearDown();
        // Last, so that lines logged during the teardown are still recorded.
        qInstallMessageHandler(previousHandler);
    }


    // Takes effect for the next browser that starts, so call it before the click that opens one.
    static void browserAction(const QString &action) { qputenv("QUILLON_TEST_BROWSER_ACTION", action.toUtf8()); }
    [[nodiscard]] QString resultPath() const { return browserHome.filePath(QStringLiteral("result.json")); }

    // Looked up on every call, because a test may reset app and start the program again; a
    // reference kept from before would dangle.
    AuthNotifier &auth() { return app->container().authNotifier(); }

    /// The sign-in page in a window of its own, over the program's sign-in state.
    void openSignInPage()
    {
        // The state is not settled while the program is still looking for a stored session.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !auth().isCheckingStoredSession(); }, 20000));
        engine = std::make_unique<QQmlEngine>();
        // The page runs in an engine of its own, so the program's theme has to be handed to it.
        engine->setProperty("Theme", QVariant::fromValue<QObject *>(&app->container().theme()));
        controller = std::make_unique<AuthScreenController>(auth());
        QQmlComponent component(engine.get());
        component.setData(R"(
import QtQuick
import QtQuick.Window
import Quillon
import "qrc:/Quillon"
Window {
    id: root
    required property QtObject controller
    width: 480
    height: 360
    visible: true
    color: Theme.surface
    AuthScreen { anchors.fill: parent; controller: root.controller }
}
)", QUrl(QStringLiteral("qrc:/test/signin.qml")));
        // controller is a required property, so it must be given at creation; the window could not
        // be created first and given it later. A failed creation gives null here, and errorString
        // then says why.
        page.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller.get())}})));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get(), 10000));
    }

    QQuickItem *pageItem(const char *objectName)
    {
        // Null when the page has no item of that name; callers check before using it.
        const QList<QQuickItem *> found = itemsNamed(page->contentItem(), QString::fromLatin1(objectName));
        return found.isEmpty() ? nullptr : found.first();
    }

    /// Clicks the page's item with the real pointer.
    void click(const char *objectName)
    {
        QQuickItem *item = pageItem(objectName);
        ASSERT_NE(item, nullptr) << objectName;
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->isVisible(); }, 5000));
        pointerClick(item);
    }

    /// What the browser showed at the end, once it has quit.
    QJsonObject waitForBrowser()
    {
        const bool done = QTest::qWaitFor([&] { return QFile::exists(resultPath()); }, 120000);
        QFile result(resultPath());
        // On failure the browser's log goes into the message, and the empty object makes the
        // caller's checks on its fields fail as well.
        if (!done || !result.open(QIODevice::ReadOnly)) {
            QFile log(resultPath() + QStringLiteral(".log"));
            log.open(QIODevice::ReadOnly);
            ADD_FAILURE() << "the browser never finished: " << log.readAll().toStdString();
            return {};
        }
        const QJsonObject shown = QJsonDocument::fromJson(result.readAll()).object();
        EXPECT_FALSE(shown.contains(QStringLiteral("error"))) << shown.value(QStringLiteral("error")).toString().toStdString();
        // Removed so that the next wait in the same test finds a new result and not this one.
        result.remove();
        return shown;
    }

    /// A user who signed in on an earlier run: a session of the stand-in service in the keyring,
    /// as the program stores it. Returns its access token.
    QString storeEarlierSession()
    {
        // Goes through the service's real exchange, so the tokens are ones it knows: the challenge
        // goes out with the login, and the code that comes back is traded for a session together
        // with the verifier. Call it after the keyring is up and before startProgram, which looks
        // for the session as it starts.
        HttpClient http(service.caCertificates());
        const ServiceEndpoints endpoints = service.endpoints();
        const QString verifier = Pkce::codeVerifier();
        QUrl login = endpoints.accountUrl(QStringLiteral("/auth/login"));
        // Nothing has to listen at this redirect address: the client hands back the redirect
        // answer without following it, and the code is read from its Location header.
        login.setQuery(QStringLiteral("code_challenge=%1&redirect_uri=%2&state=st")
                           .arg(Pkce::codeChallenge(verifier),
                                QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:9/callback")))));
        HttpHeaders form;
        form.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")});
        // form() copies the challenge, redirect and state out of the login address, so the query
        // set above is what gets submitted.
        const HttpResponse redirect = await(http.post(endpoints.accountUrl(QStringLiteral("/auth/login")), form,
                                                      ScriptedBrowser::form(login, ScriptedBrowser::Action::signIn)));
        const QString code = QUrlQuery(QUrl::fromEncoded(redirect.header("Location"))).queryItemValue(QStringLiteral("code"));
        const QJsonObject exchange{{QStringLiteral("code"), code},
                                   {QStringLiteral("codeVerifier"), verifier},
                                   {QStringLiteral("deviceId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                   {QStringLiteral("deviceName"), QStringLiteral("Quillon Desktop")}};
        const QJsonObject session =
            await(http.postJson(endpoints.accountUrl(QStringLiteral("/api/auth/code-exchange")), QJsonDocument(exchange))).jsonObject();
        EXPECT_TRUE(session.contains(QStringLiteral("accessToken"))) << QJsonDocument(session).toJson().toStdString();
        KeychainSecureStore keyring;
        // All values are stored as text: the expiry as the service sent it, the issue time as the
        // present moment in ISO form, and the user as compact JSON.
        const QList<QPair<QLatin1String, QString>> entries{
            {SessionKeys::accessToken, session[QStringLiteral("accessToken")].toString()},
            {SessionKeys::refreshToken, session[QStringLiteral("refreshToken")].toString()},
            {SessionKeys::tokenExpiresAt, session[QStringLiteral("expiresAt")].toString()},
            {SessionKeys::tokenIssuedAt, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {SessionKeys::userProfile,
             QString::fromUtf8(QJsonDocument(session[QStringLiteral("user")].toObject()).toJson(QJsonDocument::Compact))},
        };
        for (const auto &[key, value] : entries)
            await(keyring.write(key, value));
        return session[QStringLiteral("accessToken")].toString();
    }

    /// Opens the settings from the tray and presses "Sign Out" with the real pointer.
    void signOutInSettings()
    {
        trayEntry(QStringLiteral("settings"))->trigger();
        QQuickItem *signOut = nullptr;
        // A click sent too early would miss: the button must exist and be visible, the window must
        // be active and an item in it must have the focus. The button is looked up again on each
        // round, as it may not exist yet on the first.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            signOut = itemsNamed(app->window().contentItem(), QStringLiteral("signOutButton")).value(0);
            return signOut && signOut->isVisible() && app->window().isActive() && app->window().activeFocusItem();
        }, 10000));
        // The button may lie outside the visible part of the settings, where a real pointer could
        // not reach it.
        scrollIntoView(signOut);
        pointerClick(signOut);
    }

    /// The tray menu's entries as "key: text".
    QStringList trayEntries()
    {
        QStringList lines;
        // The cast is unchecked and holds only while the running program's tray is a TrayMenuIcon.
        for (const QAction *action : static_cast<TrayMenuIcon &>(*shell().services().tray).service().menu().actions()) {
            if (!action->isSeparator())
                lines.append(action->objectName() + QStringLiteral(": ") + action->text());
        }
        return lines;
    }

    // Finds an entry by its key. Null means the menu has no such entry, which is how the tests
    // tell that no account is shown.
    QAction *trayEntry(const QString &key)
    {
        for (QAction *action : static_cast<TrayMenuIcon &>(*shell().services().tray).service().menu().actions()) {
            if (action->objectName() == key)
                return action;
        }
        return nullptr;
    }

    /// No file under the program's data and config folders holds any of these.
    void expectNoFileHolds(const QStringList &secrets)
    {
        for (const auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation}) {
            // Hidden files and subfolders are searched as well, since a secret could land in
            // either.
            QDirIterator files(QStandardPaths::writableLocation(location), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                // Compared as raw bytes, so a secret is also found inside a file that is not text.
                const QByteArray content = file.readAll();
                for (const QString &secret : secrets)
                    EXPECT_FALSE(content.contains(secret.toUtf8())) << file.fileName().toStdString() << " holds a secret";
            }
        }
    }

    void expectNoLogLineHolds(const QStringList &secrets)
    {
        // Held for the whole search. Nothing inside the loop may log through Qt, because recordLog
        // would then wait for this same lock.
        QMutexLocker lock(&logMutex);
        for (const QString &line : std::as_const(logLines)) {
            for (const QString &secret : secrets)
                EXPECT_FALSE(line.contains(secret)) << "logged: " << line.toStdString();
        }
    }

    StandInAccountService service;
    // Holds the browser's result file and the log beside it; the folder is deleted with the
    // fixture.
    QTemporaryDir browserHome;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<AuthScreenController> controller;
    std::unique_ptr<QQuickWindow> page;
};

TEST_F(SignInDesktopTest, TheBrowserSignsInTheKeyringKeepsTheSessionAndTheTrayShowsIt)
{
    // The keyring must be up before the program, which looks for a stored session when it starts.
    ASSERT_TRUE(startUnlockedKeyring());
    // An ASSERT inside a helper returns only from that helper; this wrapper makes its failure stop
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openSignInPage());
    EXPECT_FALSE(trayEntry(QStringLiteral("account_email")));

    click("signInButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isSigningIn(); }, 10000));
    const QJsonObject browser = waitForBrowser();
    EXPECT_TRUE(browser.value(QStringLiteral("text")).toString().contains(QStringLiteral("Signed in successfully")));
    EXPECT_TRUE(browser.value(QStringLiteral("url")).toString().contains(QStringLiteral("/callback?code=")));

    // The browser having finished does not mean the program has, so its own state is waited for
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return auth().state().status == AuthStatus::authenticated; }, 30000))
        << auth().error().toStdString();
    EXPECT_FALSE(controller->isSigningIn());
    EXPECT_TRUE(controller->error().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayEntry(QStringLiteral("account_email")) != nullptr; }, 10000));
    EXPECT_EQ(trayEntries().first(), QStringLiteral("account_email: ") + StandInAccountService::email);
    // The entry only shows the address and cannot be chosen.
    EXPECT_FALSE(trayEntry(QStringLiteral("account_email"))->isEnabled());

    // The session is in the keyring, where other programs of the user can read it.
    const std::optional<QString> token = await(app->container().accessTokens().getAccessToken());
    ASSERT_TRUE(token);
    EXPECT_EQ(keyringEntry(SessionKeys::accessToken), token);
    for (const QLatin1String key : SessionKeys::all)
        EXPECT_TRUE(keyringEntry(key)) << key.data();
    // A missing entry becomes an empty string, which parses to an empty object, so the comparison
    // fails without an exception.
    EXPECT_EQ(QJsonDocument::fromJson(keyringEntry(SessionKeys::userProfile).value_or(QString()).toUtf8())
                  .object().value(QStringLiteral("email")).toString(),
              StandInAccountService::email);
    // The access token is among these secrets, so this shows that the session went to the keyring
    // and to no readable file.
    expectNoFileHolds(service.secrets());
    expectNoLogLineHolds(service.secrets());

    // Signing out in the settings forgets it everywhere and closes them.
    ASSERT_NO_FATAL_FAILURE(signOutInSettings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayEntry(QStringLiteral("account_email")) == nullptr; }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette().visibleDialogName().isEmpty(); }, 5000));
    EXPECT_EQ(auth().state().status, AuthStatus::unauthenticated);
    for (const QLatin1String key : SessionKeys::all)
        EXPECT_FALSE(keyringEntry(key)) << key.data();
    // Waited for on its own, since the service may hear of the sign-out after the local session is
    // gone. The count also shows that it is told just once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.count(QStringLiteral("/api/auth/logout")) == 1; }, 10000));
}

TEST_F(SignInDesktopTest, CancelEndsTheAbandonedSignInAndTheNextOneKeepsTheUserSignedIn)
{
    ASSERT_TRUE(startUnlockedKeyring());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openSignInPage());

    // The user leaves the login page alone and cancels in the program.
    browserAction(QStringLiteral("open"));
    click("signInButton");
    // The browser reports the login page it stopped on, whose redirect_uri carries the port of the
    // program's loopback server.
    const QUrl abandoned(waitForBrowser().value(QStringLiteral("url")).toString());
    const QUrl callback(QUrlQuery(abandoned).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // port() is -1 when the address has none, so a result without a usable redirect stops the test
    // before the probe.
    ASSERT_GT(callback.port(), 0) << abandoned.toString().toStdString();
    click("cancelLink");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isSigningIn(); }, 5000));
    // Cancelling in the program is not an error: the state is a fresh AuthState again and the page
    // shows no message, unlike a denial made in the browser.
    EXPECT_EQ(auth().state(), AuthState{});
    EXPECT_TRUE(controller->error().isEmpty());
    // The abandoned page can no longer reach the program.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(callback.port()));
    EXPECT_FALSE(probe.waitForConnected(5000));
    // Refused, not merely unanswered: the port is closed.
    EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError);

    browserAction(QStringLiteral("signin"));
    click("signInButton");
    EXPECT_TRUE(waitForBrowser().value(QStringLiteral("text")).toString().contains(QStringLiteral("Signed in successfully")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return auth().state().status == AuthStatus::authenticated; }, 30000))
        << auth().error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayEntry(QStringLiteral("account_email")) != nullptr; }, 10000));
    // The cancelled sign-in must not leave its end behind to fail or clear the second one.
    EXPECT_TRUE(controller->error().isEmpty());
    const std::optional<QString> token = await(app->container().accessTokens().getAccessToken());
    ASSERT_TRUE(token);
    EXPECT_EQ(keyringEntry(SessionKeys::accessToken), token);
}

TEST_F(SignInDesktopTest, SigningOutOnANetworkThatNeverAnswersIsImmediateAndTheServiceIsToldAfterwards)
{
    ASSERT_TRUE(startUnlockedKeyring());
    const QString token = storeEarlierSession();
    // An hour is far beyond every wait in this test, so no answer comes while it runs.
    service.fail(QStringLiteral("/api/auth/logout"), {.kind = StandInAccountService::FaultKind::slow, .delay = std::chrono::hours(1)});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayEntry(QStringLiteral("account_email")) != nullptr; }, 20000));

    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(signOutInSettings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.count(QStringLiteral("/api/auth/logout")) == 1; }, 15000));
    // Taken as soon as the request has arrived, because the checks below start other processes and
    // would add their own time.
    const qint64 told = clock.elapsed();
    // The request still carries the old token although the keyring is already empty, so the token
    // has to be picked up before the session is forgotten.
    EXPECT_EQ(service.requests(QStringLiteral("/api/auth/logout")).first()[QStringLiteral("headers")]
                  [QStringLiteral("Authorization")].toString(),
              QStringLiteral("Bearer ") + token);
    // The service has not answered, and will not: the user is signed out already, everywhere.
    EXPECT_EQ(auth().state(), AuthState{});
    EXPECT_FALSE(trayEntry(QStringLiteral("account_email")));
    for (const QLatin1String key : SessionKeys::all)
        EXPECT_FALSE(keyringEntry(key)) << key.data();
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette().visibleDialogName().isEmpty(); }, 5000));
    // The pending request still uses the old token, but nobody else is given it.
    EXPECT_EQ(await(app->container().accessTokens().getAccessToken()), std::nullopt);

    // The program lets go of the request soon after.
    ASSERT_TRUE(QTest::qWaitFor([] { return logged(QStringLiteral("did not hear of the sign-out")); }, 15000));
    std::printf("sign-out: service told after %lld ms, request let go of after %lld ms\n", told, clock.elapsed());
}

TEST_F(SignInDesktopTest, AKeyringThatRefusesToDeleteTheSessionLeavesItUnusedAndSaysSo)
{
    ASSERT_TRUE(startUnlockedKeyring());
    const QString token = storeEarlierSession();
    prepareReturningUser();
    // Consent is written to the preferences file before the start, so the program finds it there
    // and has events to queue.
    PreferencesService(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini"))
        .setTelemetryConsentGranted(true);
    const auto keyring = std::make_shared<KeyringRefusingDeletes>();
    // Replaces the function from SetUp, so the endpoints are set here again. The shared pointer
    // gives every later start the same store, with the refusing flag as the test last set it.
    adjustEnvironment = [endpoints = service.endpoints(), keyring](AppEnvironment &environment) {
        environment.endpoints = endpoints;
        environment.secureStore = keyring;
    };
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayEntry(QStringLiteral("account_email")) != nullptr; }, 20000));

    // From here on only deletes fail; reads and writes still reach the keyring.
    keyring->refusing = true;
    // Forgets the requests made while the user was signed in, so the telemetry count below covers
    // only what follows the sign-out.
    service.resetRequests();
    ASSERT_NO_FATAL_FAILURE(signOutInSettings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->container().toast().message() == AuthNotifier::signOutNotClearedText(); }, 15000))
        << app->container().toast().message().toStdString();
    EXPECT_EQ(auth().state(), AuthState{});
    EXPECT_FALSE(trayEntry(QStringLiteral("account_email")));
    // The rest depends on this: the token really is still there, so the checks below show that it
    // is ignored and not merely absent.
    EXPECT_EQ(keyringEntry(SessionKeys::accessToken), token);
    // Neither telemetry nor feedback gets the token the keyring kept.
    EXPECT_EQ(await(app->container().accessTokens().getAccessToken()), std::nullopt);
    TelemetryService *telemetry = app->container().telemetryService();
    ASSERT_NE(telemetry, nullptr);
    // With an empty queue, flush would have nothing to send and the zero below would prove
    // nothing.
    ASSERT_FALSE(telemetry->queuedEvents().isEmpty());
    await(telemetry->flush());
    EXPECT_EQ(service.count(QStringLiteral("/api/telemetry")), 0);

    // The next start, the keyring still refusing, finds nobody signed in.
    app.reset();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // Until this check is over, an empty state would not yet show that the leftover session was
    // passed over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth().isCheckingStoredSession(); }, 20000));
    EXPECT_EQ(auth().state(), AuthState{});
    EXPECT_EQ(await(app->container().accessTokens().getAccessToken()), std::nullopt);

    // Once the keyring lets go, a start deletes what it kept.
    keyring->refusing = false;
    // The keyring still holds the whole session at this start, and it has to be deleted, not taken
    // up again.
    app.reset();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth().isCheckingStoredSession(); }, 20000));
    EXPECT_EQ(auth().state(), AuthState{});
    for (const QLatin1String key : SessionKeys::all)
        EXPECT_FALSE(keyringEntry(key)) << key.data();
}

TEST_F(SignInDesktopTest, ASignInThatEndsWithoutACodeShowsWhyInTheBrowserAndCancelsInTheApp)
{
    ASSERT_TRUE(startUnlockedKeyring());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openSignInPage());
    // One sign-in that fails in the browser. shown is looked for in the page's rendered text, so
    // the markup case expects the characters themselves and not their HTML entities.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        /// What the browser's page says, as the user reads it.
        QString shown;
    };
    const std::vector<Case> cases{
        {"the user denies", [] { browserAction(QStringLiteral("deny")); }, QStringLiteral("access_denied")},
        {"the state comes back changed",
         [&] {
             browserAction(QStringLiteral("signin"));
             service.tamperWithCallback(QStringLiteral("forged-state"), std::nullopt);
         },
         QStringLiteral("Security validation failed. Please try again.")},
        {"the error holds markup",
         [&] {
             browserAction(QStringLiteral("deny"));
             // Takes back the forged state of the case before. The loop resets nothing, so each
             // case must undo what an earlier one left on the service.
             service.tamperWithCallback(std::nullopt, std::nullopt);
             service.setDenyError(QStringLiteral("<b>Denied</b> & \"gone\""));
         },
         QStringLiteral("<b>Denied</b> & \"gone\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        click("signInButton");
        // The wait for the end further down would pass at once if the sign-in had not yet begun,
        // so its start is seen first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isSigningIn(); }, 10000));
        const QJsonObject browser = waitForBrowser();
        const QString text = browser.value(QStringLiteral("text")).toString();
        EXPECT_TRUE(text.contains(QStringLiteral("Something went wrong"))) << text.toStdString();
        // Shown as written: markup in the message is text on the page, never elements of it.
        EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
        EXPECT_EQ(browser.value(QStringLiteral("title")).toString(), QStringLiteral("Quillon"));
        // The same count for every case: a message read as HTML would add an element of its own.
        EXPECT_EQ(browser.value(QStringLiteral("elements")).toInt(), 4);

        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isSigningIn(); }, 30000));
        // The program says the same in all three cases; the reason appears only on the browser's
        // page.
        EXPECT_EQ(controller->error(), QStringLiteral("Authentication was cancelled."));
        QQuickItem *error = pageItem("errorText");
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(auth().state().status, AuthStatus::error);
        EXPECT_FALSE(trayEntry(QStringLiteral("account_email")));
    }
    // Counted over all cases: none of them got as far as trading a code for a session.
    EXPECT_EQ(service.count(QStringLiteral("/api/auth/code-exchange")), 0);
}

TEST_F(SignInDesktopTest, WithoutASecretServiceTheSignInLastsThisRunAndNoTokenLandsInAFile)
{
    // Unlike the other tests this one starts no keyring, so it needs a session bus on which no
    // Secret Service is running.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openSignInPage());
    // The page gives no warning before the sign-in; the notice appears only once there is a
    // session that cannot be kept.
    EXPECT_TRUE(controller->notice().isEmpty());

    click("signInButton");
    const QJsonObject browser = waitForBrowser();
    EXPECT_TRUE(browser.value(QStringLiteral("text")).toString().contains(QStringLiteral("Signed in successfully")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return auth().state().status == AuthStatus::authenticated; }, 30000));

    // Told once: on the page and in the window's toast.
    EXPECT_EQ(controller->notice(), AuthNotifier::notRememberedText());
    EXPECT_EQ(app->container().toast().message(), AuthNotifier::notRememberedText());
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayEntry(QStringLiteral("account_email")) != nullptr; }, 10000));
    // The session works for this run.
    const std::optional<QString> token = await(app->container().accessTokens().getAccessToken());
    ASSERT_TRUE(token);
    // With no keyring to compare with, the service's own list shows that the token is one it
    // issued.
    EXPECT_TRUE(service.secrets().contains(*token));
    // The lack of a keyring must not make the program fall back to a file or write the token to
    // its log.
    expectNoFileHolds(service.secrets());
    expectNoLogLineHolds(service.secrets());
}

} // namespace
} // namespace quillon::test
