// Signing in the way the user does: the sign-in page's button, the desktop's browser (headless
// Chromium standing in for it through xdg-open), the login page of the stand-in service, the
// redirect to the program's loopback server, and the tray menu that ends up showing the
// account. The keyring is a real Secret Service in the test's private session bus, or none.

#include "../desktop/wholeprogram.h"
#include "await.h"
#include "core/auth/accesstokensource.h"
#include "core/auth/authnotifier.h"
#include "core/auth/sessionkeys.h"
#include "core/theme/theme.h"
#include "presentation/auth/authscreencontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/desktopservices.h"
#include "presentation/toast/toast.h"
#include "quickitems.h"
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
#include <QTemporaryDir>

namespace quillon::test {
namespace {

// Every line the program logs, to look for secrets in.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void recordLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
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
    if (!lookup.waitForFinished(10000) || lookup.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

class SignInDesktopTest : public WholeProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        ASSERT_TRUE(browserHome.isValid());
        previousHandler = qInstallMessageHandler(recordLog);
        ASSERT_TRUE(useTestBrowser(QStringLiteral(QUILLON_TEST_BROWSER), browserHome.path(), resultPath(), service));
        adjustEnvironment = [endpoints = service.endpoints()](AppEnvironment &environment) { environment.endpoints = endpoints; };
    }

    void TearDown() override
    {
        page.reset();
        engine.reset();
        WholeProgramTest::TearDown();
        qInstallMessageHandler(previousHandler);
    }


    static void browserAction(const QString &action) { qputenv("QUILLON_TEST_BROWSER_ACTION", action.toUtf8()); }
    [[nodiscard]] QString resultPath() const { return browserHome.filePath(QStringLiteral("result.json")); }

    AuthNotifier &auth() { return app->container().authNotifier(); }

    /// The sign-in page in a window of its own, over the program's sign-in state.
    void openSignInPage()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !auth().isCheckingStoredSession(); }, 20000));
        engine = std::make_unique<QQmlEngine>();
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
        page.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller.get())}})));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get(), 10000));
    }

    QQuickItem *pageItem(const char *objectName)
    {
        const QList<QQuickItem *> found = itemsNamed(page->contentItem(), QString::fromLatin1(objectName));
        return found.isEmpty() ? nullptr : found.first();
    }

    /// Clicks the page's item with the real pointer.
    void click(const char *objectName)
    {
        QQuickItem *item = pageItem(objectName);
        ASSERT_NE(item, nullptr) << objectName;
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->isVisible(); }, 5000));
        const QPoint at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    /// What the browser showed at the end, once it has quit.
    QJsonObject waitForBrowser()
    {
        const bool done = QTest::qWaitFor([&] { return QFile::exists(resultPath()); }, 120000);
        QFile result(resultPath());
        if (!done || !result.open(QIODevice::ReadOnly)) {
            QFile log(resultPath() + QStringLiteral(".log"));
            log.open(QIODevice::ReadOnly);
            ADD_FAILURE() << "the browser never finished: " << log.readAll().toStdString();
            return {};
        }
        const QJsonObject shown = QJsonDocument::fromJson(result.readAll()).object();
        EXPECT_FALSE(shown.contains(QStringLiteral("error"))) << shown.value(QStringLiteral("error")).toString().toStdString();
        result.remove();
        return shown;
    }

    /// The tray menu's entries as "key: text".
    QStringList trayEntries()
    {
        QStringList lines;
        for (const QAction *action : static_cast<TrayMenuIcon &>(*shell().services().tray).service().menu().actions()) {
            if (!action->isSeparator())
                lines.append(action->objectName() + QStringLiteral(": ") + action->text());
        }
        return lines;
    }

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
            QDirIterator files(QStandardPaths::writableLocation(location), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray content = file.readAll();
                for (const QString &secret : secrets)
                    EXPECT_FALSE(content.contains(secret.toUtf8())) << file.fileName().toStdString() << " holds a secret";
            }
        }
    }

    void expectNoLogLineHolds(const QStringList &secrets)
    {
        QMutexLocker lock(&logMutex);
        for (const QString &line : std::as_const(logLines)) {
            for (const QString &secret : secrets)
                EXPECT_FALSE(line.contains(secret)) << "logged: " << line.toStdString();
        }
    }

    StandInAccountService service;
    QTemporaryDir browserHome;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<AuthScreenController> controller;
    std::unique_ptr<QQuickWindow> page;
};

TEST_F(SignInDesktopTest, TheBrowserSignsInTheKeyringKeepsTheSessionAndTheTrayShowsIt)
{
    ASSERT_TRUE(startUnlockedKeyring());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openSignInPage());
    EXPECT_FALSE(trayEntry(QStringLiteral("account_email")));

    click("signInButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isSigningIn(); }, 10000));
    const QJsonObject browser = waitForBrowser();
    EXPECT_TRUE(browser.value(QStringLiteral("text")).toString().contains(QStringLiteral("Signed in successfully")));
    EXPECT_TRUE(browser.value(QStringLiteral("url")).toString().contains(QStringLiteral("/callback?code=")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return auth().state().status == AuthStatus::authenticated; }, 30000))
        << auth().error().toStdString();
    EXPECT_FALSE(controller->isSigningIn());
    EXPECT_TRUE(controller->error().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayEntry(QStringLiteral("account_email")) != nullptr; }, 10000));
    EXPECT_EQ(trayEntries().first(), QStringLiteral("account_email: ") + StandInAccountService::email);
    EXPECT_FALSE(trayEntry(QStringLiteral("account_email"))->isEnabled());

    // The session is in the keyring, where other programs of the user can read it.
    const std::optional<QString> token = await(app->container().accessTokens().getAccessToken());
    ASSERT_TRUE(token);
    EXPECT_EQ(keyringEntry(SessionKeys::accessToken), token);
    for (const QLatin1String key : SessionKeys::all)
        EXPECT_TRUE(keyringEntry(key)) << key.data();
    EXPECT_EQ(QJsonDocument::fromJson(keyringEntry(SessionKeys::userProfile).value_or(QString()).toUtf8())
                  .object().value(QStringLiteral("email")).toString(),
              StandInAccountService::email);
    expectNoFileHolds(service.secrets());
    expectNoLogLineHolds(service.secrets());

    // Signing out in the settings forgets it everywhere and closes them.
    trayEntry(QStringLiteral("settings"))->trigger();
    QQuickItem *signOut = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        signOut = itemsNamed(app->window().contentItem(), QStringLiteral("signOutButton")).value(0);
        return signOut && signOut->isVisible() && app->window().isExposed();
    }, 10000));
    const QPoint at = signOut->mapToGlobal(QPointF(signOut->width() / 2, signOut->height() / 2)).toPoint();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayEntry(QStringLiteral("account_email")) == nullptr; }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette().visibleDialogName().isEmpty(); }, 5000));
    EXPECT_EQ(auth().state().status, AuthStatus::unauthenticated);
    for (const QLatin1String key : SessionKeys::all)
        EXPECT_FALSE(keyringEntry(key)) << key.data();
    EXPECT_EQ(service.count(QStringLiteral("/api/auth/logout")), 1);
}

TEST_F(SignInDesktopTest, ASignInThatEndsWithoutACodeShowsWhyInTheBrowserAndCancelsInTheApp)
{
    ASSERT_TRUE(startUnlockedKeyring());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openSignInPage());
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
             service.tamperWithCallback(std::nullopt, std::nullopt);
             service.setDenyError(QStringLiteral("<b>Denied</b> & \"gone\""));
         },
         QStringLiteral("<b>Denied</b> & \"gone\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        click("signInButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isSigningIn(); }, 10000));
        const QJsonObject browser = waitForBrowser();
        const QString text = browser.value(QStringLiteral("text")).toString();
        EXPECT_TRUE(text.contains(QStringLiteral("Something went wrong"))) << text.toStdString();
        // Shown as written: markup in the message is text on the page, never elements of it.
        EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
        EXPECT_EQ(browser.value(QStringLiteral("title")).toString(), QStringLiteral("Quillon"));
        EXPECT_EQ(browser.value(QStringLiteral("elements")).toInt(), 4);

        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isSigningIn(); }, 30000));
        EXPECT_EQ(controller->error(), QStringLiteral("Authentication was cancelled."));
        QQuickItem *error = pageItem("errorText");
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(auth().state().status, AuthStatus::error);
        EXPECT_FALSE(trayEntry(QStringLiteral("account_email")));
    }
    EXPECT_EQ(service.count(QStringLiteral("/api/auth/code-exchange")), 0);
}

TEST_F(SignInDesktopTest, WithoutASecretServiceTheSignInLastsThisRunAndNoTokenLandsInAFile)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openSignInPage());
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
    EXPECT_TRUE(service.secrets().contains(*token));
    expectNoFileHolds(service.secrets());
    expectNoLogLineHolds(service.secrets());
}

} // namespace
} // namespace quillon::test
