#pragma once

// A desktop portal's file chooser on the test's session bus, on a connection of its own: it owns
// the portal's bus name for as long as it lives, records each question and answers it as a test
// set it to, the way a portal answers: a reply naming the request, then the request's signal.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

namespace quillon::test {

class StandInFileChooserPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)

public:
    struct Question
    {
        QString method;
        QString parentWindow;
        QString title;
        QVariantMap options;
        QStringList filterPatterns; // every glob of every filter, in order
    };

    enum class Reply { answer, leaveTheBus };

    // What the next questions get: a response code (0 chosen, 1 cancelled, 2 failed) and the uris.
    uint response = 0;
    QStringList uris;
    Reply reply = Reply::answer;
    QList<Question> questions;

    StandInFileChooserPortal()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("stand-in portal ") + QUuid::createUuid().toString()))
    {
        m_registered = m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
                       m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    ~StandInFileChooserPortal() override { leaveTheBus(); }

    [[nodiscard]] bool isRegistered() const { return m_registered; }
    [[nodiscard]] uint version() const { return 4; }

public slots:
    QDBusObjectPath OpenFile(const QString &parentWindow, const QString &title, const QVariantMap &options)
    {
        return record(QStringLiteral("OpenFile"), parentWindow, title, options);
    }
    QDBusObjectPath SaveFile(const QString &parentWindow, const QString &title, const QVariantMap &options)
    {
        return record(QStringLiteral("SaveFile"), parentWindow, title, options);
    }

private:
    QDBusObjectPath record(const QString &method, const QString &parentWindow, const QString &title,
                           const QVariantMap &options)
    {
        questions.append(Question{method, parentWindow, title, options, patternsOf(options.value(QStringLiteral("filters")))});
        const QString sender = message().service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // After the reply has gone out, as a portal answers once the user has chosen.
        QTimer::singleShot(0, this, [this, path] {
            if (reply == Reply::leaveTheBus) {
                leaveTheBus();
                return;
            }
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

    void leaveTheBus()
    {
        if (!m_bus.isConnected())
            return;
        const QString name = m_bus.name();
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(name);
    }

    // a(sa(us)): [(name, [(kind, pattern)])]
    [[nodiscard]] static QStringList patternsOf(const QVariant &filters)
    {
        QStringList patterns;
        if (!filters.canConvert<QDBusArgument>())
            return patterns;
        const auto argument = filters.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a(sa(us))"))
            return {QStringLiteral("unexpected signature ") + argument.currentSignature()};
        argument.beginArray();
        while (!argument.atEnd()) {
            QString name;
            argument.beginStructure();
            argument >> name;
            argument.beginArray();
            while (!argument.atEnd()) {
                uint kind = 0;
                QString pattern;
                argument.beginStructure();
                argument >> kind >> pattern;
                argument.endStructure();
                patterns << pattern;
            }
            argument.endArray();
            argument.endStructure();
        }
        argument.endArray();
        return patterns;
    }

    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace quillon::test
