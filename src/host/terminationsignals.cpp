/*
 * Turns SIGTERM, SIGINT and SIGHUP into the received signal on the event loop: the handler writes
 * a byte to one end of a socket pair, and a notifier watching the other end has it read. The pair
 * is process-wide, so only one object may exist at a time.
 */
#include "terminationsignals.h"

#include <QDebug>

#include <array>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace quillon::host {

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler may do next to nothing; it writes the signal's number to a socket that the
// event loop watches (the self-pipe pattern).
int signalSockets[2] = {-1, -1};

void forwardToEventLoop(int signalNumber)
{
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // Non-blocking, so a full socket drops the byte instead of hanging the interrupted thread.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &number, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qWarning() << "No socket for termination signals; they end the program at once";
        return;
    }
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    // Installed last, once the sockets the handler writes to exist.
    struct sigaction action = {};
    action.sa_handler = forwardToEventLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // Default actions return before the sockets close, so no later signal writes to a closed
    // descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
    for (int &socket : signalSockets) {
        ::close(socket);
        socket = -1;
    }
}

void TerminationSignals::readPending()
{
    unsigned char number = 0;
    // Drains every queued signal; once empty, the non-blocking read returns -1 and ends the loop.
    while (::read(signalSockets[1], &number, 1) == 1)
        Q_EMIT received(number);
}

} // namespace quillon::host
