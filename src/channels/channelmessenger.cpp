/*
 * Carries byte messages between two peered endpoints through the event loop of the messenger that
 * owns both. send() queues a call to the peer's deliver(), which looks up the handler and gives it
 * a reply function; that function queues the sender's callback in turn, so neither side runs
 * inside the other's call.
 */
#include "channels/channelmessenger.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace quillon::channels {

void MessengerEndpoint::send(const QString &channel, const QByteArray &message, BinaryReply onReply)
{
    MessengerEndpoint *peer = m_peer;
    // With the messenger as context object, Qt drops the queued call once it is destroyed, so the
    // raw peer pointer, which points into that same messenger, is not used after its end.
    QMetaObject::invokeMethod(
        &m_messenger,
        [peer, channel, message, onReply = std::move(onReply)]() mutable {
            peer->deliver(channel, message, std::move(onReply));
        },
        Qt::QueuedConnection);
}

void MessengerEndpoint::setMessageHandler(const QString &channel, BinaryHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool MessengerEndpoint::hasMessageHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void MessengerEndpoint::deliver(const QString &channel, const QByteArray &message, BinaryReply onReply)
{
    struct Pending
    {
        bool answered = false;
        BinaryReply onReply;
    };
    // Shared because copying a std::function copies its captures: every copy of the reply must see
    // the same answered flag.
    auto pending = std::make_shared<Pending>(Pending{false, std::move(onReply)});
    // The handler may answer long after this turn, even after the messenger is gone.
    BinaryReply reply = [messenger = QPointer<ChannelMessenger>(&m_messenger), pending](const QByteArray &answer) {
        if (pending->answered)
            return;
        pending->answered = true;
        if (!messenger || !pending->onReply)
            return;
        QMetaObject::invokeMethod(
            messenger.data(),
            [onReply = std::move(pending->onReply), answer] { onReply(answer); },
            Qt::QueuedConnection);
    };

    // A copy, so that a handler which replaces or removes itself keeps running.
    const BinaryHandler handler = m_handlers.value(channel);
    // An unhandled channel answers through the same queued path, so the sender still gets its
    // callback later.
    if (handler)
        handler(message, std::move(reply));
    else
        reply(QByteArray());
}

ChannelMessenger::ChannelMessenger(QObject *parent)
    : QObject(parent)
    , m_host(*this)
    , m_app(*this)
{
    m_host.m_peer = &m_app;
    m_app.m_peer = &m_host;
}

ChannelMessenger::~ChannelMessenger() = default;

} // namespace quillon::channels
