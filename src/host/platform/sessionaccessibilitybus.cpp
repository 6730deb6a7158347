/*
 * Reads and sets the session's accessibility switch as a D-Bus property. isTrusted blocks for the
 * answer; requestTrust sends the change without waiting, so only a later isTrusted call shows
 * whether it took effect.
 */
#include "platform/sessionaccessibilitybus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace quillon::host {

namespace {

const QString busService = QStringLiteral("org.a11y.Bus");
const QString busPath = QStringLiteral("/org/a11y/bus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString enabledProperty = QStringLiteral("IsEnabled");
// The bus launcher may be started on demand by this very call; it takes a moment.
constexpr int callTimeoutMs = 3000;

} // namespace

SessionAccessibilityBus::SessionAccessibilityBus(QDBusConnection bus) : m_bus(std::move(bus)) {}

bool SessionAccessibilityBus::isTrusted()
{
    if (!m_bus.isConnected())
        return true;
    QDBusMessage get = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Get"));
    get << statusInterface << enabledProperty;
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, callTimeoutMs);
    // ServiceUnknown means the bus knows no such service, so there is no switch and the answer is
    // true; a timeout or another error gives false.
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown");
    const QVariant value = reply.arguments().value(0);
    // Get returns its value inside a D-Bus variant, which has to be unwrapped first; a reply
    // without arguments yields an invalid QVariant, read as false.
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant().toBool() : value.toBool();
}

void SessionAccessibilityBus::requestTrust()
{
    QDBusMessage set = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Set"));
    // Set expects a variant as third argument: a bare bool would send the signature ssb instead of
    // ssv.
    set << statusInterface << enabledProperty << QVariant::fromValue(QDBusVariant(true));
    // Answered at once: the page polls for the outcome.
    m_bus.asyncCall(set, callTimeoutMs);
}

} // namespace quillon::host
