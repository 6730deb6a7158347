#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

namespace quillon::host {

/// One running program per user and X display. The start that gets there first holds a lock
/// for as long as it runs and listens on a local socket beside it; a later start asks it over
/// that socket to show its palette and ends. The kernel drops the lock of a process that died,
/// so a crash never blocks the next start, and the socket it left behind is replaced.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        /// This process is the running program.
        running,
        /// The running program was asked to show its palette; this process should end.
        handedOver,
        /// Another process holds the lock but did not answer in time (hung, or stopped).
        unanswered,
    };

    /// The lock and the socket are files in directory named after displayKey.
    SingleInstance(QString directory, QString displayKey, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// For the current user's runtime folder and $DISPLAY.
    [[nodiscard]] static QString currentUserDirectory();

    /// One name for all the ways $DISPLAY can name the same X display (":0", ":0.1" and
    /// "unix:0" are one display; "host:0" is another).
    [[nodiscard]] static QString displayKey(const QString &display);

    /// Becomes the running program, or hands this start over to the one that runs. A running
    /// program that is still starting gets up to patience to begin listening. Blocks; call it
    /// before the event loop runs.
    [[nodiscard]] Role claim(std::chrono::milliseconds patience = std::chrono::seconds(5));

    [[nodiscard]] QString lockPath() const;
    [[nodiscard]] QString socketPath() const;

Q_SIGNALS:
    /// Another start asked this program to show its palette.
    void showRequested();

private:
    [[nodiscard]] bool tryLock();
    [[nodiscard]] bool listen();
    [[nodiscard]] bool askRunningToShow() const;
    void serve();

    QString m_directory;
    QString m_displayKey;
    int m_lockFd = -1;
    QLocalServer m_server;
};

} // namespace quillon::host
