/*
 * Serves a QMenu over D-Bus as a com.canonical.dbusmenu object. Each QAction carries a numeric id
 * in a dynamic property; GetLayout hands ids out, and the other calls find entries by them among
 * the menu's current actions. Changes to the menu arrive through an event filter, which starts a
 * zero-length timer that raises the revision and emits LayoutUpdated once per burst. Clicks come
 * in through Event or EventGroup, meet in handleEvent and trigger the QAction from the event loop.
 * The stream operators fix the wire format of the structures passed.
 */
#include "presentation/tray/dbusmenuexporter.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QEvent>
#include <QMenu>

namespace quillon {

namespace {

const char *const idProperty = "dbusMenuId";

void registerTypes()
{
    // A function-local static runs its initialiser once per process, so each further exporter
    // passes straight through.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<QList<DBusMenuItemProperties>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Cuts a property map down to the names a host asked for. An empty list means every property, and
// names the entry does not have are ignored.
QVariantMap only(QVariantMap properties, const QStringList &names)
{
    if (names.isEmpty())
        return properties;
    for (auto it = properties.begin(); it != properties.end();)
        it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
    return properties;
}

// The label as dbusmenu writes it: "_" marks the mnemonic where Qt writes "&".
QString dbusMenuLabel(const QString &text)
{
    // Worked example: "&Save_as" becomes "_Save__as", and "A && B" becomes "A & B". A lone "&" at
    // the very end has nothing to mark and is copied as it stands.
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (character == u'_') {
            label += QStringLiteral("__");
        } else if (character == u'&' && i + 1 < text.size()) {
            // "&&" is a written "&"; "&" before anything else marks the mnemonic.
            if (text.at(i + 1) == u'&') {
                label += u'&';
                ++i;
            } else {
                label += u'_';
            }
        } else {
            label += character;
        }
    }
    return label;
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is named explicitly, so the array keeps its signature even when an entry
    // has no children. Wrapping each child in a variant is what lets a structure contain its own
    // kind, since a D-Bus signature cannot be recursive.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // Children are appended below, so entries left from an earlier use of the item must go first.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The cast runs this same operator on the child and goes one level deeper each time; it
        // ends at entries whose array is empty.
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order the writing operator puts them; the two must change together, as
// with the other pairs here.
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

DBusMenuExporter::DBusMenuExporter(QMenu &menu, QObject *parent)
    : QObject(parent)
    , m_menu(menu)
{
    // The types must be known to Qt D-Bus before a host's call can carry them.
    registerTypes();
    // The QMenu is rebuilt entry by entry; hosts hear of it once, when it is whole again.
    m_layoutChange.setSingleShot(true);
    m_layoutChange.setInterval(0);
    // The revision starts at 1 and is raised before the signal goes out, so the first change is
    // announced as 2, the number GetLayout then returns.
    connect(&m_layoutChange, &QTimer::timeout, this, [this] { Q_EMIT LayoutUpdated(++m_revision, rootId); });
    m_menu.installEventFilter(this);
}

bool DBusMenuExporter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_menu
        && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved
            || event->type() == QEvent::ActionChanged))
        m_layoutChange.start();
    // The base class does not consume the event, so the QMenu still handles it itself.
    return QObject::eventFilter(watched, event);
}

// Gives an entry its id on first use and the same one ever after. Counting starts above rootId and
// does not go back: if entries 1 and 2 exist and 1 is removed, the next new entry gets 3, so a
// stale id cannot hit a different entry.
int DBusMenuExporter::idOf(QAction *action)
{
    const QVariant id = action->property(idProperty);
    if (id.isValid())
        return id.toInt();
    action->setProperty(idProperty, ++m_lastId);
    return m_lastId;
}

// Finds only entries that are in the menu now and already have an id. The root has no QAction, so
// its id gives null too.
QAction *DBusMenuExporter::action(int id) const
{
    for (QAction *action : m_menu.actions()) {
        const QVariant actionId = action->property(idProperty);
        if (actionId.isValid() && actionId.toInt() == id)
            return action;
    }
    return nullptr;
}

// The id must be the root's or that of a current entry: the lookup result is used without a null
// check, so callers ask exists() first.
QVariantMap DBusMenuExporter::properties(int id, const QStringList &names) const
{
    if (id == rootId)
        return only({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
    const QAction *entry = action(id);
    if (entry->isSeparator())
        return only({{QStringLiteral("type"), QStringLiteral("separator")}}, names);
    return only({{QStringLiteral("label"), dbusMenuLabel(entry->text())},
                 {QStringLiteral("enabled"), entry->isEnabled()},
                 {QStringLiteral("visible"), entry->isVisible()}},
                names);
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                 DBusMenuLayoutItem &layout)
{
    // Ids are handed out here, the first time a host sees an entry.
    for (QAction *entry : m_menu.actions())
        (void)idOf(entry);
    if (!exists(parentId)) {
        // The error reply takes the place of the normal one, so the value returned after it does
        // not reach the host.
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu entry %1").arg(parentId));
        return m_revision;
    }
    layout = {parentId, properties(parentId, propertyNames), {}};
    // The menu is flat: only the root has children.
    if (parentId == rootId && recursionDepth != 0) {
        // A depth of 0 asks for the root alone; every other depth, -1 included, gives the same
        // full list because there is no second level.
        for (QAction *entry : m_menu.actions()) {
            const int id = idOf(entry);
            layout.children.append({id, properties(id, propertyNames), {}});
        }
    }
    return m_revision;
}

QList<DBusMenuItemProperties> DBusMenuExporter::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
{
    // Ids that no longer name an entry are left out, so the result can be shorter than the
    // request.
    QList<DBusMenuItemProperties> found;
    for (const int id : ids) {
        if (exists(id))
            found.append({id, properties(id, propertyNames)});
    }
    return found;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString &name)
{
    if (!exists(id)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu entry %1").arg(id));
        return {};
    }
    return QDBusVariant(properties(id, {name}).value(name));
}

void DBusMenuExporter::Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
{
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    if (!handleEvent(id, eventId))
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu entry %1").arg(id));
}

// Handles every event even when some fail, and returns the ids that named no entry, in the order
// of the events.
QList<int> DBusMenuExporter::EventGroup(const QList<DBusMenuEvent> &events)
{
    QList<int> idErrors;
    for (const DBusMenuEvent &event : events) {
        if (!handleEvent(event.id, event.eventId))
            idErrors.append(event.id);
    }
    return idErrors;
}

bool DBusMenuExporter::handleEvent(int id, const QString &eventId)
{
    if (!exists(id))
        return false;
    QAction *entry = action(id);
    // The root passes exists() but has no QAction, hence the null check. Other event kinds and
    // clicks on disabled entries are accepted without effect, and still count as handled.
    if (entry && eventId == QLatin1String("clicked") && entry->isEnabled()) {
        // After the reply: what the entry does may rebuild this very menu.
        QMetaObject::invokeMethod(entry, &QAction::trigger, Qt::QueuedConnection);
    }
    return true;
}

bool DBusMenuExporter::AboutToShow(int id)
{
    if (id == rootId)
        Q_EMIT aboutToShow();
    // The layout is always current: hosts are told of every change as it happens.
    return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    // Only the root announces an opening. Unknown ids go to the second output, and the returned
    // list, the entries whose layout needs fetching again, stays empty for the reason given in
    // AboutToShow.
    for (const int id : ids) {
        if (!exists(id))
            idErrors.append(id);
        else if (id == rootId)
            Q_EMIT aboutToShow();
    }
    return {};
}

} // namespace quillon
