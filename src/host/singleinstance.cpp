/*
 * Decides between running and handing over by alternating two attempts: take the file lock, or
 * else reach the lock's holder through its socket. The lock alone settles who runs; the socket
 * only carries the request to show. In the process that wins, serve() answers later starts from
 * the event loop and turns each valid request into showRequested().
 */
#include "singleinstance.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillon::host {

namespace {

const QByteArray showRequest = "show\n";
const QByteArray showAnswer = "ok\n";
// Longer requests are not ours; the connection is dropped instead of buffering them.
constexpr qint64 maxRequestBytes = 64;

} // namespace

SingleInstance::SingleInstance(QString directory, QString displayKey, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_displayKey(std::move(displayKey))
{
    // Restricts the socket to the user who runs the program.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

SingleInstance::~SingleInstance()
{
    // Closing the server removes its socket file, so it comes before the lock is released; the
    // other way round it could delete the socket of the next process to take the lock.
    m_server.close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::currentUserDirectory()
{
    // $XDG_RUNTIME_DIR, or a private folder Qt makes for the user when the session has none.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::displayKey(const QString &display)
{
    // The host, the display number and an optional screen, which is dropped: ":0.1" and "unix:0"
    // both become "0", while "host:0" becomes "host_0". Other characters turn into underscores,
    // since the key is part of a file name.
    static const QRegularExpression form(QStringLiteral("^(.*):(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = form.match(display);
    if (!match.hasMatch())
        return QString(display).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")), QStringLiteral("_"));
    QString host = match.captured(1);
    if (host == QLatin1String("unix"))
        host.clear();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")), QStringLiteral("_"));
    return host.isEmpty() ? match.captured(2) : host + QLatin1Char('_') + match.captured(2);
}

QString SingleInstance::lockPath() const
{
    return m_directory + QStringLiteral("/quillon-display-") + m_displayKey + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return m_directory + QStringLiteral("/quillon-display-") + m_displayKey + QStringLiteral(".socket");
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds patience)
{
    QDir().mkpath(m_directory);
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (tryLock()) {
            // Failing to listen does not give up the role: the lock is held, and later starts will
            // end up unanswered.
            if (!listen())
                qWarning().noquote() << "Cannot listen for later starts on" << socketPath() << ":"
                                     << m_server.errorString();
            return Role::running;
        }
        // Each round tries the lock again, so if the holder ends meanwhile, this process takes
        // over. Patience is checked only between rounds, and one slow exchange can run past it.
        if (askRunningToShow())
            return Role::handedOver;
        // The lock's holder may be between taking the lock and listening.
        if (deadline.hasExpired())
            return Role::unanswered;
        QThread::msleep(50);
    }
}

bool SingleInstance::tryLock()
{
    // The descriptor stays open between rounds and, once locked, for the object's life, because
    // closing it drops the lock. O_CLOEXEC keeps programs started from here from inheriting it and
    // holding the lock on.
    if (m_lockFd < 0)
        m_lockFd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

bool SingleInstance::listen()
{
    // Holding the lock makes any socket still there the leftover of a process that ended.
    QLocalServer::removeServer(socketPath());
    return m_server.listen(socketPath());
}

bool SingleInstance::askRunningToShow() const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(showRequest);
    if (!socket.waitForBytesWritten(1000))
        return false;
    QByteArray answer;
    // Ends at a newline, or when nothing arrives for three seconds; a partial or different answer
    // then fails the comparison.
    while (!answer.contains('\n') && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer == showAnswer;
}

void SingleInstance::serve()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces, so a short one without its newline waits for the
            // next readyRead.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestBytes)
                    socket->abort();
                return;
            }
            const bool isShow = socket->readLine(maxRequestBytes + 1) == showRequest;
            if (isShow)
                socket->write(showAnswer);
            // Disconnecting waits for the written answer to go out, so the other start still
            // receives it.
            socket->disconnectFromServer();
            if (isShow)
                Q_EMIT showRequested();
        });
    }
}

} // namespace quillon::host
