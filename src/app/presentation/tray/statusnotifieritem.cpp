/*
 * Puts a tray icon and its menu on the session bus and keeps it registered with whichever
 * StatusNotifier watcher is running. Construction exports the item and its DBusMenuExporter,
 * claims a bus name and then registers if a watcher is present; later owner changes of the
 * watcher's name repeat the registration. All paths report through setHosted, which signals
 * changes only. Requests from hosts leave as signals, so showing a menu is up to the listener.
 */
#include "presentation/tray/statusnotifieritem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QtEndian>

namespace quillon {

namespace {

// The watcher is told only the bus name, so hosts look for the item at this fixed path.
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
// The D-Bus members are marked scriptable; properties are so unless told otherwise.
constexpr auto exported = QDBusConnection::ExportScriptableContents;

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierIcon>();
        qDBusRegisterMetaType<StatusNotifierIcons>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Turns an image into a list of one icon, or an empty list for a null image. Each pixel takes four
// bytes, so 22 by 22 pixels give 1936.
StatusNotifierIcons iconsOf(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierIcon icon{argb.width(), argb.height(), QByteArray(qsizetype(argb.width()) * argb.height() * 4, '\0')};
    auto *out = reinterpret_cast<uchar *>(icon.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        // QRgb is a native integer, 0xAARRGGBB; written big-endian, 0xFF102030 becomes the bytes
        // FF 10 20 30 on every machine.
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian<quint32>(row[x], out);
    }
    return {icon};
}

// Bus names are the process's own; a second item in one process needs a name of its own.
QString uniqueServiceName()
{
    // Counts up for the life of the process, so a destroyed item's name is not used again. In
    // process 4242 the first two names end in -4242-1 and -4242-2.
    static int items = 0;
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++items);
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierIcon &icon)
{
    argument.beginStructure();
    argument << icon.width << icon.height << icon.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierIcon &icon)
{
    argument.beginStructure();
    argument >> icon.width >> icon.height >> icon.pixels;
    argument.endStructure();
    return argument;
}

// The order of the fields is the signature (sa(iiay)ss) itself, and the reading operator has to
// mirror it.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.icons << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icons >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierItem::StatusNotifierItem(QMenu &menu, const QImage &icon, QString title, QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::sessionBus())
    , m_serviceName(uniqueServiceName())
    , m_title(std::move(title))
    , m_icons(iconsOf(icon))
    , m_menu(menu)
    , m_watcher(watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    registerTypes();
    connect(&m_menu, &DBusMenuExporter::aboutToShow, this, &StatusNotifierItem::menuAboutToShow);
    // Without a bus the object still exists but stays unhosted.
    if (!m_bus.isConnected())
        return;
    // Both objects are exported before the name is claimed, so whoever finds the name also finds
    // them.
    if (!m_bus.registerObject(itemPath, this, exported) || !m_bus.registerObject(menuPath().path(), &m_menu, exported)
        || !m_bus.registerService(m_serviceName)) {
        qWarning().noquote() << "The tray icon cannot be offered on the session bus:" << m_bus.lastError().message();
        return;
    }
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // An empty new owner means the watcher has gone. A new one knows nothing of this
                // item, so it is registered again, even if the name passed directly from one owner
                // to another.
                setHosted(!newOwner.isEmpty());
                if (m_hosted)
                    registerWithWatcher();
            });
    // The service watcher reports changes only, so one that is already running has to be asked for
    // here. The caller cannot have connected to hostChanged yet and must read isHosted() after
    // construction.
    if (m_bus.interface()->isServiceRegistered(watcherService)) {
        setHosted(true);
        registerWithWatcher();
    }
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (!m_bus.isConnected())
        return;
    // Undone in the reverse order: the name goes first, while the objects behind it are still
    // exported.
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(menuPath().path());
    m_bus.unregisterObject(itemPath);
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // The call does not block. The item already counts as hosted while the answer is pending, and
    // an error takes that back. As a child of the item, the pending call cannot outlive it.
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *reply) {
        reply->deleteLater();
        if (reply->isError()) {
            qWarning().noquote() << "The tray's watcher refused the icon:" << reply->error().message();
            setHosted(false);
        }
    });
}

void StatusNotifierItem::setHosted(bool hosted)
{
    if (hosted == m_hosted)
        return;
    m_hosted = hosted;
    Q_EMIT hostChanged(hosted);
}

void StatusNotifierItem::Activate(int, int)
{
    // The host's coordinates are not passed on.
    Q_EMIT menuRequested();
}

void StatusNotifierItem::ContextMenu(int, int)
{
    Q_EMIT menuRequested();
}

// This slot and Scroll do nothing but stay exported, so a host calling them gets an ordinary reply
// and not an unknown-method error.
void StatusNotifierItem::SecondaryActivate(int, int) {}

void StatusNotifierItem::Scroll(int, const QString &) {}

} // namespace quillon
