#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace quillon::test {

/// The desktop's own file chooser portal, started in this test's session as a GNOME session
/// starts it: the GTK backend first, then the portal that finds it on the bus.
///
/// Its dialogs open in the given folder, as with the user setting "startup-mode" 'cwd': opened
/// on Recent files, GTK switches to the folder of a typed path a moment after the typing and
/// drops a Return that came before.
class DesktopPortal
{
public:
    explicit DesktopPortal(const QString &folder)
    {
        QProcessEnvironment gnome = QProcessEnvironment::systemEnvironment();
        gnome.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        m_portal.setProcessEnvironment(gnome);
        QDir(m_settings.path()).mkpath(QStringLiteral("glib-2.0/settings"));
        QFile keyfile(m_settings.filePath(QStringLiteral("glib-2.0/settings/keyfile")));
        if (!keyfile.open(QIODevice::WriteOnly) ||
            keyfile.write("[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n") < 0)
            return;
        keyfile.close();
        gnome.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        gnome.insert(QStringLiteral("XDG_CONFIG_HOME"), m_settings.path());
        m_dialogs.setProcessEnvironment(gnome);
        m_dialogs.setWorkingDirectory(folder);
        m_ready = start(m_dialogs, QStringLiteral("/usr/libexec/xdg-desktop-portal-gtk"),
                        QStringLiteral("org.freedesktop.impl.portal.desktop.gtk")) &&
                  start(m_portal, QStringLiteral("/usr/libexec/xdg-desktop-portal"),
                        QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    ~DesktopPortal()
    {
        for (QProcess *process : {&m_portal, &m_dialogs}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }

    [[nodiscard]] bool isReady() const { return m_ready; }
    /// The process whose windows are the file dialogs.
    [[nodiscard]] qint64 dialogsProcessId() const { return m_dialogs.processId(); }

private:
    static bool start(QProcess &process, const QString &program, const QString &busName)
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, {QStringLiteral("--replace")});
        return process.waitForStarted(10000) && QTest::qWaitFor([&] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value();
        }, 10000);
    }

    QTemporaryDir m_settings;
    QProcess m_dialogs;
    QProcess m_portal;
    bool m_ready = false;
};

} // namespace quillon::test
