#include "core/auth/loopbackserver.h"

#include <QTcpSocket>

namespace quillon {

LoopbackServer::LoopbackServer(QString expectedState, QObject *parent)
    : QObject(parent)
    , m_expectedState(std::move(expectedState))
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::accept);
}

LoopbackServer::~LoopbackServer()
{
    close();
}

bool LoopbackServer::listen()
{
    // The IPv4 loopback address alone: nothing on the network, not even ::1, can reach it.
    return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

void LoopbackServer::close()
{
    m_server.close();
    const QList<QTcpSocket *> sockets = m_heads.keys();
    m_heads.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void LoopbackServer::cancel()
{
    close();
    m_done = true;
    finish(std::nullopt);
}

void LoopbackServer::finish(const std::optional<QString> &code)
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(code);
}

void LoopbackServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_heads.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_heads.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackServer::read(QTcpSocket *socket)
{
    auto head = m_heads.find(socket);
    if (head == m_heads.end())
        return;
    head->append(socket->readAll());
    const qsizetype end = head->indexOf("\r\n\r\n");
    if (end < 0 && head->size() <= maxCallbackRequestHead)
        return;
    // One request per connection; whatever follows its head is not read.
    socket->disconnect(this);
    const QByteArray request = end < 0 ? QByteArray() : head->left(end);
    m_heads.remove(socket);
    answer(socket, m_done ? CallbackReply{} : handleCallbackRequest(request, m_expectedState));
}

void LoopbackServer::answer(QTcpSocket *socket, const CallbackReply &reply)
{
    const bool ends = reply.outcome != CallbackReply::Outcome::keepWaiting;
    if (ends)
        m_done = true;
    const std::optional<QString> code =
        reply.outcome == CallbackReply::Outcome::code ? std::optional(reply.code) : std::nullopt;
    // The wait ends once the page is on its way, so the browser gets it even when the server
    // is closed right after.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, ends, code] {
        socket->deleteLater();
        if (ends)
            finish(code);
    });
    socket->write(reply.toHttp());
    socket->disconnectFromHost();
}

} // namespace quillon
