#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

class QAction;
class QDBusArgument;
class QMenu;

namespace quillon {

/// An entry of a menu as com.canonical.dbusmenu carries it, (ia{sv}av): the children are
/// variants that each hold an entry.
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

/// An entry's properties, (ia{sv}).
struct DBusMenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};

/// One event of a group, (isvu).
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event);

/// Offers a QMenu to a StatusNotifier host over com.canonical.dbusmenu, which draws the menu
/// itself and reports clicks back: a click triggers the entry's QAction as a click in the QMenu
/// does. The QMenu stays the one description of the menu; every change to its entries is
/// announced as a new layout. Entries keep their id for as long as their QAction lives, so a
/// click on an entry from a layout that has since been replaced does nothing.
class DBusMenuExporter final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version CONSTANT)
    Q_PROPERTY(QString TextDirection READ textDirection CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath CONSTANT)

public:
    explicit DBusMenuExporter(QMenu &menu, QObject *parent = nullptr);

    [[nodiscard]] static uint version() { return 3; }
    [[nodiscard]] static QString textDirection() { return QStringLiteral("ltr"); }
    [[nodiscard]] static QString status() { return QStringLiteral("normal"); }
    [[nodiscard]] static QStringList iconThemePath() { return {}; }

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                quillon::DBusMenuLayoutItem &layout);
    Q_SCRIPTABLE QList<quillon::DBusMenuItemProperties> GetGroupProperties(const QList<int> &ids,
                                                                          const QStringList &propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString &name);
    Q_SCRIPTABLE void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const QList<quillon::DBusMenuEvent> &events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    /// The host is about to open the menu.
    void aboutToShow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] int idOf(QAction *action);
    [[nodiscard]] QAction *action(int id) const;
    [[nodiscard]] bool exists(int id) const { return id == rootId || action(id) != nullptr; }
    [[nodiscard]] QVariantMap properties(int id, const QStringList &names) const;
    /// False when the id names no entry.
    bool handleEvent(int id, const QString &eventId);

    static constexpr int rootId = 0;
    QMenu &m_menu;
    int m_lastId = rootId;
    uint m_revision = 1;
    QTimer m_layoutChange;
};

} // namespace quillon

Q_DECLARE_METATYPE(quillon::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(quillon::DBusMenuItemProperties)
Q_DECLARE_METATYPE(quillon::DBusMenuEvent)
