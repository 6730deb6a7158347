/*
 * Checks that SystemColorScheme takes its dark or light preference from a desktop portal and
 * follows later changes. Each test gets its own dbus-daemon with two connections, one for the code
 * under test and one for FakePortal, so calls and signals really cross a bus. The fixture must
 * start the bus before a portal is served, and the portal must be served before the scheme is
 * built. The palette is set to contradict the portal, so a right answer can only come over the
 * bus.
 */
#include "core/theme/colorschemeportal.h"
#include "core/theme/systemcolorscheme.h"

#include "scopedpalette.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quillon;
using test::ScopedPalette;

namespace {

const auto portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

/// Answers the Settings interface like a real portal: ReadOne returns the value in one variant;
/// Read, the only method of older portals, wraps it in a second one.
class FakePortal final : public QDBusVirtualObject
{
public:
    FakePortal(uint colorScheme, bool hasReadOne) : m_colorScheme(colorScheme), m_hasReadOne(hasReadOne) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // value() on a missing argument gives an empty variant, so a call with too few arguments
        // does not match and ends in the error reply instead of reading out of range.
        const bool ours = message.interface() == settingsInterface
                          && message.arguments().value(0).toString() == QLatin1String("org.freedesktop.appearance")
                          && message.arguments().value(1).toString() == QLatin1String("color-scheme");
        // The single wrapping that ReadOne returns; Read puts this whole value into another
        // QDBusVariant.
        const QDBusVariant value{QVariant(m_colorScheme)};
        // Without hasReadOne, a ReadOne call falls through to the UnknownMethod error, which is
        // how a client learns that it must try Read.
        if (ours && message.member() == QLatin1String("ReadOne") && m_hasReadOne)
            connection.send(message.createReply(QVariant::fromValue(value)));
        else if (ours && message.member() == QLatin1String("Read"))
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)))));
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        // True tells Qt that the message has been answered, here also by an error; with false Qt
        // would send an error reply of its own.
        return true;
    }

private:
    uint m_colorScheme;
    bool m_hasReadOne;
};

/// A private message bus for one test, so nothing depends on (or disturbs) a desktop session.
/// It starts none of the machine's services: a case without a portal meets none.
class PrivateBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // With --nofork the daemon stays the process that m_daemon controls, so TearDown can end
        // it. Its address is printed to descriptor 1, standard output, where the loop below reads
        // it.
        m_daemon.start(daemon, {QStringLiteral("--config-file=" QUILLON_TEST_BUS_CONFIG), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted());
        while (!m_daemon.canReadLine())
            ASSERT_TRUE(m_daemon.waitForReadyRead(10000)) << "the bus never printed its address";
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_client = QDBusConnection::connectToBus(address, QStringLiteral("quillon-test-client"));
        m_portal = QDBusConnection::connectToBus(address, QStringLiteral("quillon-test-portal"));
        ASSERT_TRUE(m_client.isConnected());
        ASSERT_TRUE(m_portal.isConnected());
    }

    void TearDown() override
    {
        // TearDown runs after a skipped or failed SetUp too, so these names may not exist and the
        // daemon may not be running.
        QDBusConnection::disconnectFromBus(QStringLiteral("quillon-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("quillon-test-portal"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished();
        }
    }

    void servePortal(FakePortal *portal)
    {
        // The object comes first: once the name is on the bus, a client may call at once, and the
        // path must already answer.
        ASSERT_TRUE(m_portal.registerVirtualObject(portalPath, portal));
        ASSERT_TRUE(m_portal.registerService(portalService));
    }

    void announce(uint colorScheme)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        // The signal carries namespace, key and value, with the value in one variant as in
        // ReadOne, not in two as in Read.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant(colorScheme)));
        ASSERT_TRUE(m_portal.send(signal));
    }

    QProcess m_daemon;
    // QDBusConnection has no default constructor, so both start as unconnected placeholders that
    // SetUp replaces.
    QDBusConnection m_client{QString()};
    QDBusConnection m_portal{QString()};
};

} // namespace

TEST_F(PrivateBusTest, FollowsThePortalsColorSchemeAndItsChanges)
{
    struct Case
    {
        const char *what;
        bool hasReadOne;
        QColor paletteWindow;
        uint initial;
        uint changed;
    };
    // Each palette is the opposite of the first answer, and each change is the opposite of that.
    // In the first case a light palette meets 1, so prefersDark turns true, and then 2 turns it
    // false: two signals.
    const Case cases[] = {
        {"current portal says dark over a light palette", true, ScopedPalette::lightWindow, 1, 2},
        {"older portal says light over a dark palette", false, ScopedPalette::darkWindow, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedPalette palette(c.paletteWindow);
        FakePortal fake(c.initial, c.hasReadOne);
        servePortal(&fake);
        SystemColorScheme scheme(new ColorSchemePortal(m_client));
        QSignalSpy changes(&scheme, &SystemColorScheme::prefersDarkChanged);

        // wait() runs the event loop and needs a signal that comes after the call, so the portal's
        // first answer has to arrive asynchronously, once the spy is in place.
        ASSERT_TRUE(changes.wait(10000)) << "the portal's answer never arrived";
        EXPECT_EQ(scheme.prefersDark(), c.initial == 1);

        announce(c.changed);
        ASSERT_TRUE(changes.wait(10000)) << "SettingChanged was not followed";
        EXPECT_EQ(scheme.prefersDark(), c.changed == 1);
        // Exactly one signal for the first answer and one for the change; a repeated notification
        // would fail here.
        EXPECT_EQ(changes.count(), 2);

        // Frees the name and the path while fake is still alive, so that the next case can
        // register its own portal on the same connection.
        m_portal.unregisterService(portalService);
        m_portal.unregisterObject(portalPath);
    }
}
