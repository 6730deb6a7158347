#pragma once

#include "presentation/tray/dbusmenuexporter.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QObject>

class QDBusArgument;
class QMenu;

namespace quillon {

/// An image as StatusNotifierItem carries it, (iiay): ARGB32 pixels in network byte order.
struct StatusNotifierIcon
{
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using StatusNotifierIcons = QList<StatusNotifierIcon>;

/// (sa(iiay)ss): icon name, icon, title, text.
struct StatusNotifierToolTip
{
    QString iconName;
    StatusNotifierIcons icons;
    QString title;
    QString text;
};

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierIcon &icon);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierIcon &icon);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);

/// The icon on a StatusNotifier tray (the D-Bus trays of Xfce's, KDE's and LXQt's panels), with
/// the menu offered over dbusmenu for the host to draw. It registers with the tray's watcher
/// whenever one is on the session bus, also one that starts after this item (a panel started
/// after the program at log-in, or restarted); `hostChanged` tells whether a watcher has it, so
/// that the old XEmbed icon steps aside meanwhile.
///
/// Qt's own D-Bus tray icon cannot serve here: Qt chooses between D-Bus and XEmbed once per
/// process, at the first tray icon, and exports a menu only when it shows that menu itself.
class StatusNotifierItem final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ title CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconThemePath READ iconThemePath CONSTANT)
    Q_PROPERTY(QString IconName READ iconName CONSTANT)
    Q_PROPERTY(QList<quillon::StatusNotifierIcon> IconPixmap READ iconPixmap CONSTANT)
    Q_PROPERTY(quillon::StatusNotifierToolTip ToolTip READ toolTip CONSTANT)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ menuPath CONSTANT)

public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

    /// Puts the item and its menu on the session bus and registers with the watcher, if any.
    StatusNotifierItem(QMenu &menu, const QImage &icon, QString title, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    /// The item's bus name, as the watcher lists it.
    [[nodiscard]] QString serviceName() const { return m_serviceName; }
    /// Whether a watcher is on the bus and has not refused the item.
    [[nodiscard]] bool isHosted() const { return m_hosted; }

    [[nodiscard]] static QString category() { return QStringLiteral("ApplicationStatus"); }
    [[nodiscard]] static QString id() { return QStringLiteral("quillon"); }
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] static QString status() { return QStringLiteral("Active"); }
    [[nodiscard]] static int windowId() { return 0; }
    [[nodiscard]] static QString iconThemePath() { return {}; }
    [[nodiscard]] static QString iconName() { return {}; }
    [[nodiscard]] StatusNotifierIcons iconPixmap() const { return m_icons; }
    [[nodiscard]] StatusNotifierToolTip toolTip() const { return {{}, {}, m_title, {}}; }
    /// A click of either button opens the menu, as on every other tray.
    [[nodiscard]] static bool itemIsMenu() { return true; }
    [[nodiscard]] static QDBusObjectPath menuPath() { return QDBusObjectPath(QStringLiteral("/MenuBar")); }

public slots:
    // Hosts that draw no menu of their own ask the item to show it.
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString &orientation);

signals:
    void hostChanged(bool hosted);
    /// The host asks the program to open its menu under the pointer.
    void menuRequested();
    /// The host is about to open the menu it draws.
    void menuAboutToShow();

private:
    void registerWithWatcher();
    void setHosted(bool hosted);

    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_title;
    StatusNotifierIcons m_icons;
    DBusMenuExporter m_menu;
    QDBusServiceWatcher m_watcher;
    bool m_hosted = false;
};

} // namespace quillon

Q_DECLARE_METATYPE(quillon::StatusNotifierIcon)
Q_DECLARE_METATYPE(quillon::StatusNotifierToolTip)
