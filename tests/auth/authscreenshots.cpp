// The sign-in page in each colour set, in a card the size of the main window: idle, waiting
// for the browser, and after a sign-in the user denied.

#include "core/auth/authnotifier.h"
#include "core/auth/authservice.h"
#include "core/auth/browserauthservice.h"
#include "core/network/httpclient.h"
#include "core/theme/systemcolorscheme.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"
#include "fakeclock.h"
#include "memorysecurestore.h"
#include "presentation/auth/authscreencontroller.h"
#include "scriptedbrowser.h"
#include "screenshots.h"
#include "standinaccountservice.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// Generated with the QML module.
void qml_register_types_Quillon();

namespace quillon::test {
namespace {

// Each test instance shows the real AuthScreen in a window of its own for one colour set. The
// page's controller sits on the same chain of services as in the application, so its states come
// from real calls rather than from values set by hand.
class AuthScreenPicture : public ::testing::TestWithParam<AppThemeOption>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        // SetUp runs for each colour set, but QML types are registered for the whole process, so a
        // static initialiser does it once.
        static const bool registered = [] {
            qml_register_types_Quillon();
            return true;
        }();
        (void)registered;
        // Chosen before the window is created, so that its bindings start with the right colours.
        themeNotifier.setTheme(GetParam());
        engine.setProperty("Theme", QVariant::fromValue<QObject *>(&theme));
        // Registered anew for each instance, because the theme object belongs to this fixture and
        // goes away with it.
        qmlRegisterSingletonInstance("Quillon", 1, 0, "Theme", &theme);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Window
import Quillon
import "qrc:/Quillon"
Window {
    id: root
    required property QtObject controller
    width: 680
    height: 420
    color: "transparent"
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        AuthScreen { anchors.fill: parent; controller: root.controller }
    }
}
)", QUrl(QStringLiteral("qrc:/test/authscreen.qml")));
        // The controller is a required property, so it has to be given at creation. If creation
        // fails the cast yields null, and the assertion prints the component's error.
        window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(&page)}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The notifier checks the stored session when it is made; pictures wait until that is
        // over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.isCheckingStoredSession(); }, 10000));
    }

    void TearDown() override
    {
        // The window goes while the controller, theme and engine that its bindings use are still
        // alive.
        page.cancel();
        window.reset();
    }

    void shoot(const QString &state)
    {
        // The colour set's id in the name keeps the pictures of one set from replacing those of
        // another.
        saveScreenshot(*window, QStringLiteral("auth-screen-%1-%2").arg(state, GetParam().id()));
    }

    StandInAccountService service;
    ServiceEndpoints endpoints = service.endpoints();
    HttpClient http{service.caCertificates()};
    MemorySecureStore store;
    AuthService auth{http, endpoints, store, nullptr, std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc())};
    ScriptedBrowser browser{service};
    BrowserAuthService browserAuth{auth, endpoints, browser};
    AuthNotifier notifier{&auth, &browserAuth};
    AuthScreenController page{notifier};
    ThemeNotifier themeNotifier{nullptr};
    SystemColorScheme colorScheme{SystemColorScheme::Source::paletteOnly};
    Theme theme{&themeNotifier, &colorScheme};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(AuthScreenPicture, IdleWaitingAndDenied)
{
    shoot(QStringLiteral("idle"));

    // A browser that does nothing holds the page in its waiting state for as long as the picture
    // takes.
    browser.action = ScriptedBrowser::Action::stayIdle;
    page.signIn();
    shoot(QStringLiteral("waiting"));
    // A page that is still signing in would ignore the next signIn(), and the denied state would
    // never come.
    page.cancel();

    browser.action = ScriptedBrowser::Action::deny;
    page.signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.error().isEmpty(); }, 20000));
    shoot(QStringLiteral("denied"));
}

// The generator names each instance after its colour set's id, so a failure shows which set it
// belongs to.
INSTANTIATE_TEST_SUITE_P(ColourSets, AuthScreenPicture, ::testing::ValuesIn(colourSets),
                         [](const auto &set) { return set.param.id().toStdString(); });

} // namespace
} // namespace quillon::test
