// The whole program against the stand-in account service and download store: the start-up
// update check and the usage queue across a normal quit and a restart.

#include "core/telemetry/telemetryservice.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/updates/updateavailablenotifier.h"
#include "standinaccountservice.h"
#include "wholeprogram.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillon::test {
namespace {

class CloudDesktopTest : public WholeProgramTest
{
protected:
    // Can be called again after app.reset(), which is how a test restarts the program. The hidden
    // window serves as the sign that start-up is done.
    void start()
    {
        app = std::make_unique<QuillonApplication>(host.appSide(), HostServices{.hotKeys = &hotKeys},
                                                   [endpoints = standIn.endpoints()](AppEnvironment &environment) {
                                                       environment.endpoints = endpoints;
                                                   });
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 20000))
            << "start-up never tucked the window away";
    }
    // Reads the queue through a fresh PreferencesService, so it shows what was saved and not what
    // the program holds in memory. An empty or unreadable queue gives an empty list.
    static QStringList storedEventNames()
    {
        const PreferencesService preferences(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                             + QStringLiteral("/preferences.ini"));
        QStringList names;
        for (const QJsonValue &event : QJsonDocument::fromJson(preferences.getTelemetryQueue().toUtf8()).array())
            names.append(event[QStringLiteral("name")].toString());
        return names;
    }

    StandInAccountService standIn;
};

TEST_F(CloudDesktopTest, StartUpOffersTheNewerVersionAndAQuitKeepsTheUsageQueue)
{
    ASSERT_TRUE(standIn.isRunning());
    // Set before start(), because the update check runs during start-up.
    standIn.setReleaseDocument(QJsonObject{{QStringLiteral("latestVersion"), QStringLiteral("v1.2.0")},
                                           {QStringLiteral("minimumVersion"), QStringLiteral("0.0.1")},
                                           {QStringLiteral("downloadPageUrl"), QStringLiteral("https://example.test/d")}});
    prepareReturningUser();
    {
        // The scope ends this object before the program starts and opens the same preferences
        // itself.
        PreferencesService preferences(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                       + QStringLiteral("/preferences.ini"));
        preferences.setTelemetryConsentGranted(true);
    }

    start();
    EXPECT_TRUE(app->container().updateAvailable().isVisible());
    EXPECT_EQ(app->container().updateAvailable().latestVersion(), QStringLiteral("v1.2.0"));
    EXPECT_EQ(standIn.count(QStringLiteral("/releases/version.json")), 1);
    ASSERT_NE(app->container().telemetryService(), nullptr);
    // Waits for two events, since both names checked after the quit must have been queued by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->container().telemetryService()->queuedEvents().size() >= 2; }, 10000));

    shell().quitFromTray();
    // The application has to be gone before the file is read, so that whatever it saves while
    // closing is included.
    app.reset();
    const QStringList afterQuit = storedEventNames();
    EXPECT_TRUE(afterQuit.contains(QStringLiteral("app_launched"))) << afterQuit.join(u',').toStdString();
    EXPECT_TRUE(afterQuit.contains(QStringLiteral("startup_timing_recorded")));

    start();
    const QList<QJsonObject> queued = app->container().telemetryService()->queuedEvents();
    // The second launch may queue events of its own, so the list can be longer. The saved events
    // must come first, in their old order.
    ASSERT_GE(queued.size(), afterQuit.size());
    for (qsizetype i = 0; i < afterQuit.size(); ++i)
        EXPECT_EQ(queued[i][QStringLiteral("name")].toString(), afterQuit[i]);
    // Nobody is signed in: nothing went to the telemetry endpoint.
    EXPECT_EQ(standIn.count(QStringLiteral("/api/telemetry")), 0);
}

} // namespace
} // namespace quillon::test
