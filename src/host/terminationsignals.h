#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace quillon::host {

/// SIGTERM (what a desktop sends its programs at log-out), SIGINT and SIGHUP, turned into a
/// signal on the event loop, so that they end the program the way the tray's Quit does: what
/// is still held in memory is written first. One per process.
class TerminationSignals final : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quillon::host
