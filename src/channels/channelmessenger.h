#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace quillon::channels {

class ChannelMessenger;

/// One end of the messenger. A message sent on a channel from this end is handled by the handler
/// registered under that channel's name on the other end, and the answer comes back here.
///
/// Messages are bytes, so nothing is shared between the ends. Not thread-safe: use both ends on
/// the messenger's thread only.
class MessengerEndpoint final
{
public:
    /// Receives the encoded answer; empty bytes mean that nothing on the other end handles the channel.
    using BinaryReply = std::function<void(const QByteArray &reply)>;
    /// Handles one message; it must call reply exactly once, now or later. Later calls are ignored.
    using BinaryHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

    MessengerEndpoint(const MessengerEndpoint &) = delete;
    MessengerEndpoint &operator=(const MessengerEndpoint &) = delete;

    /// Queues the message for the other end. Delivery and the answer each happen in a later turn
    /// of the event loop, never inside this call, and messages arrive in the order they were sent.
    /// onReply may be empty when the answer does not matter.
    void send(const QString &channel, const QByteArray &message, BinaryReply onReply = {});

    /// Handles the messages that the other end sends on channel; an empty handler removes it.
    /// The handler in place when a message is delivered is the one that gets it.
    void setMessageHandler(const QString &channel, BinaryHandler handler);
    [[nodiscard]] bool hasMessageHandler(const QString &channel) const;

private:
    friend class ChannelMessenger;
    explicit MessengerEndpoint(ChannelMessenger &messenger) : m_messenger(messenger) {}
    void deliver(const QString &channel, const QByteArray &message, BinaryReply onReply);

    ChannelMessenger &m_messenger;
    MessengerEndpoint *m_peer = nullptr;
    QHash<QString, BinaryHandler> m_handlers;
};

/// Connects the host program with the application library inside one process: the host serves
/// its channels on hostSide(), the library on appSide(), and each calls the other.
///
/// Messages and answers still in the queue when the messenger is destroyed are dropped, so it
/// should live as long as the process's event loop runs.
class ChannelMessenger final : public QObject
{
public:
    explicit ChannelMessenger(QObject *parent = nullptr);
    ~ChannelMessenger() override;

    [[nodiscard]] MessengerEndpoint &hostSide() { return m_host; }
    [[nodiscard]] MessengerEndpoint &appSide() { return m_app; }

private:
    MessengerEndpoint m_host;
    MessengerEndpoint m_app;
};

} // namespace quillon::channels
