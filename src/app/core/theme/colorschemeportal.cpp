#include "core/theme/colorschemeportal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDebug>

namespace quillon {

namespace {

const auto portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const auto appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const auto colorSchemeKey = QStringLiteral("color-scheme");
// Long enough for a portal that is being activated, and the call never blocks anyway.
constexpr int callTimeoutMs = 5000;

// The deprecated Read wraps the value in one more variant than ReadOne does.
QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

ColorSchemePortal::ColorSchemePortal(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // The slot takes the whole message: one typed as (QString, QString, QDBusVariant) was
    // accepted by connect() yet never called with Qt 6.4.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    read(QStringLiteral("ReadOne"));
}

void ColorSchemePortal::read(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << appearanceGroup << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError()) {
            // Portals before version 2 of the Settings interface only have Read.
            if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod)
                read(QStringLiteral("Read"));
            else if (reply.error().type() != QDBusError::ServiceUnknown)
                qDebug().noquote() << "Desktop colour scheme unavailable:" << reply.error().message();
            return;
        }
        // A change signalled meanwhile is newer than this answer.
        if (m_heardChange)
            return;
        bool ok = false;
        const uint value = unwrap(reply.value().variant()).toUInt(&ok);
        if (ok)
            Q_EMIT colorSchemeChanged(value);
    });
}

void ColorSchemePortal::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(0).toString() != appearanceGroup
        || arguments.at(1).toString() != colorSchemeKey)
        return;
    bool ok = false;
    const uint scheme = unwrap(arguments.at(2)).toUInt(&ok);
    if (!ok)
        return;
    m_heardChange = true;
    Q_EMIT colorSchemeChanged(scheme);
}

} // namespace quillon
