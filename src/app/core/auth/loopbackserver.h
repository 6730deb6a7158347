#pragma once

#include "core/auth/callbackrequest.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

namespace quillon {

/// The one-shot HTTP server of a browser sign-in, on 127.0.0.1 only: answers each request
/// with handleCallbackRequest and reports the first that ends the wait, once its page has
/// been handed to the system.
class LoopbackServer final : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackServer(QString expectedState, QObject *parent = nullptr);
    ~LoopbackServer() override;

    /// On a port the system picks; false when no port could be had.
    [[nodiscard]] bool listen();
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString errorString() const { return m_server.errorString(); }
    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    /// Stops listening and drops every open connection at once.
    void close();
    /// Closes and ends the wait without a code, as a callback without one would.
    void cancel();

Q_SIGNALS:
    /// The callback ended the wait: with the code, or none.
    void finished(std::optional<QString> code);

private:
    void accept();
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const CallbackReply &reply);
    void finish(const std::optional<QString> &code);

    QString m_expectedState;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_heads;
    /// A request ended the wait; its page may still be on its way.
    bool m_done = false;
    bool m_finished = false;
};

} // namespace quillon
