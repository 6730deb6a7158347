/*
 * Asks the desktop portal over D-Bus to show its file chooser and turns the response into a chosen
 * path, a cancellation or an unavailable portal. Both public methods build an options map and hand
 * it to ask, which probes the portal, subscribes to the response, sends the question and waits.
 * The call itself returns only the path of a request object; the user's choice comes later as a
 * D-Bus signal, which PortalRequest passes on as a Qt signal that a coroutine can await.
 */
#include "presentation/importexport/portalfilechooser.h"

#include "presentation/importexport/documentsfolder.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QUrl>
#include <QWindow>

#include <QCoroDBus>
#include <QCoroSignal>

namespace quillon {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The first question may start the portal through bus activation.
constexpr int probeTimeoutMs = 5000;

// The codes of the portal's Response signal. PortalRequest also emits endedOtherwise itself when
// the portal vanishes.
enum PortalResponse : uint { success = 0, cancelledByUser = 1, endedOtherwise = 2 };

// Travels as the D-Bus structure (us). The order in which the operators stream the fields is the
// wire format, so writing and reading must match.
struct FilterPattern
{
    uint kind = 0; // 0: a glob
    QString pattern;
};

// Travels as (sa(us)): the name, then an array of patterns.
struct FileFilter
{
    QString name;
    QList<FilterPattern> patterns;
};

QDBusArgument &operator<<(QDBusArgument &argument, const FilterPattern &pattern)
{
    argument.beginStructure();
    argument << pattern.kind << pattern.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FilterPattern &pattern)
{
    argument.beginStructure();
    argument >> pattern.kind >> pattern.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const FileFilter &filter)
{
    argument.beginStructure();
    argument << filter.name << filter.patterns;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FileFilter &filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.patterns;
    argument.endStructure();
    return argument;
}

// Offers all extensions as one filter: md and json give the name "MD, JSON files" with the
// patterns *.md and *.json. The four types must be registered before Qt can marshal the variant.
[[nodiscard]] QVariant filtersFor(const QStringList &extensions)
{
    qDBusRegisterMetaType<FilterPattern>();
    qDBusRegisterMetaType<QList<FilterPattern>>();
    qDBusRegisterMetaType<FileFilter>();
    qDBusRegisterMetaType<QList<FileFilter>>();
    FileFilter filter{.name = extensions.join(QStringLiteral(", ")).toUpper() + QStringLiteral(" files"), .patterns = {}};
    for (const QString &extension : extensions)
        filter.patterns.append(FilterPattern{.kind = 0, .pattern = QStringLiteral("*.") + extension});
    return QVariant::fromValue(QList<FileFilter>{filter});
}

// Lets the portal place its dialog over ours and make it modal to it.
[[nodiscard]] QString parentWindowHandle()
{
    // Without a focused window, or on a platform other than X11, the handle is empty and the
    // dialog gets no parent. The window id is written in hexadecimal: 44040199 becomes
    // x11:2a00007.
    const QWindow *owner = QGuiApplication::focusWindow();
    if (!owner || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(owner->winId(), 16);
}

/// Catches the portal's one answer to a question, sent as a signal on the question's own path.
/// A portal that leaves the bus before answering counts as one that could not ask.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    explicit PortalRequest(const QDBusConnection &bus)
        : m_bus(bus)
        , m_portalWatcher(portalService, bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&m_portalWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { emit answered(endedOtherwise, {}); });
    }

    // Moves the subscription to another path and drops the old one, so one path is heard at a
    // time. Being given the same path again leaves the subscription in place without a gap.
    void listenOn(const QString &path)
    {
        if (path == m_path)
            return;
        if (!m_path.isEmpty())
            m_bus.disconnect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                             SLOT(handleResponse(uint, QVariantMap)));
        m_path = path;
        m_bus.connect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(handleResponse(uint, QVariantMap)));
    }

signals:
    void answered(uint response, const QVariantMap &results);

private slots:
    void handleResponse(uint response, const QVariantMap &results) { emit answered(response, results); }

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher m_portalWatcher;
    QString m_path;
};

// A success without a URI, or whose first URI names no local file, counts as cancelled, so a
// chosen answer always has a path. Percent escapes are decoded on the way: a%20b.md becomes a
// b.md.
[[nodiscard]] PortalFileChooser::Answer answerFrom(uint response, const QVariantMap &results)
{
    using Status = PortalFileChooser::Answer::Status;
    if (response == cancelledByUser)
        return {.status = Status::cancelled, .path = {}};
    if (response != success)
        return {.status = Status::unavailable, .path = {}};
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    const QString path = uris.isEmpty() ? QString() : QUrl(uris.constFirst()).toLocalFile();
    if (path.isEmpty())
        return {.status = Status::cancelled, .path = {}};
    return {.status = Status::chosen, .path = path};
}

// Takes its arguments by value because they must live in the coroutine frame across the awaits.
[[nodiscard]] QCoro::Task<PortalFileChooser::Answer> ask(QString method, QString title, QVariantMap options)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return PortalFileChooser::Answer{};

    // Reading the chooser's version shows whether a portal with this interface answers, before any
    // dialog is asked for. An error reply or five seconds of silence ends the attempt here.
    QDBusMessage probe = QDBusMessage::createMethodCall(portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
    probe << chooserInterface << QStringLiteral("version");
    if ((co_await bus.asyncCall(probe, probeTimeoutMs)).type() != QDBusMessage::ReplyMessage)
        co_return PortalFileChooser::Answer{};

    // The portal answers on a path made of our bus name and a token of our choosing; listening
    // there before asking means an answer cannot arrive unheard.
    const QString token = QStringLiteral("quillon%1").arg(QRandomGenerator::global()->generate());
    // A bus name such as :1.42 becomes 1_42, since object paths allow neither the colon nor the
    // dot.
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    PortalRequest request(bus);
    request.listenOn(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    // A path as bytes, ending in a NUL. Without it the dialog opens in our working directory.
    options.insert(QStringLiteral("current_folder"), QFile::encodeName(documentsFolder()).append('\0'));
    QDBusMessage question = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface, method);
    question << parentWindowHandle() << title << options;
    const QDBusMessage reply = co_await bus.asyncCall(question);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return PortalFileChooser::Answer{};
    // Portals older than the token convention answer on a path of their own.
    request.listenOn(qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path());

    // Waits without a time limit, as the user may leave the dialog open. The portal leaving the
    // bus also ends this wait, through endedOtherwise.
    const auto [response, results] = co_await qCoro(&request, &PortalRequest::answered);
    co_return answerFrom(response, results);
}

} // namespace

QCoro::Task<PortalFileChooser::Answer> PortalFileChooser::openFile(QString title, QStringList extensions)
{
    return ask(QStringLiteral("OpenFile"), title, QVariantMap{{QStringLiteral("filters"), filtersFor(extensions)}});
}

// Adds the extension only when the last path segment has no dot: /home/u/v1.2/notes with md
// becomes /home/u/v1.2/notes.md, while notes.txt stays as it is. An answer that is not chosen
// passes through untouched.
QCoro::Task<PortalFileChooser::Answer> PortalFileChooser::saveFile(QString title, QString extension, QString suggestedName)
{
    QVariantMap options;
    options.insert(QStringLiteral("filters"), filtersFor(QStringList{extension}));
    options.insert(QStringLiteral("current_name"), suggestedName);
    Answer answer = co_await ask(QStringLiteral("SaveFile"), title, options);
    // Qt's own dialog adds the extension to a bare name; so does this one.
    if (answer.status == Answer::Status::chosen && !answer.path.section(QLatin1Char('/'), -1).contains(QLatin1Char('.')))
        answer.path += QLatin1Char('.') + extension;
    co_return answer;
}

} // namespace quillon

#include "portalfilechooser.moc"
