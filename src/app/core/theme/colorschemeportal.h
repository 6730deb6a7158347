#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace quillon {

/// Reads org.freedesktop.appearance color-scheme from the XDG desktop portal and follows its
/// SettingChanged signal. Every call is asynchronous: a missing bus or portal only means that
/// no value ever arrives.
class ColorSchemePortal final : public QObject
{
    Q_OBJECT

public:
    /// Starts reading at once; bus is normally the session bus.
    explicit ColorSchemePortal(QDBusConnection bus, QObject *parent = nullptr);

Q_SIGNALS:
    /// 0 no preference, 1 prefer dark, 2 prefer light.
    void colorSchemeChanged(uint value);

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &message);

private:
    void read(const QString &method);

    QDBusConnection m_bus;
    bool m_heardChange = false;
};

} // namespace quillon
