#pragma once

#include "channels/channelmessenger.h"
#include "channels/encodablevalue.h"
#include "channels/methodresult.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace quillon::channels {

/// How a handler answers one call, now or later (keep it, for instance in a timer's lambda or a
/// coroutine). The first answer counts; later ones are logged and ignored. A reply destroyed
/// without an answer answers the error noReplyCode, so the caller never waits forever.
class MethodReply final
{
public:
    static inline const QString noReplyCode = QStringLiteral("no_reply");

    /// channel and method only name the call in log lines and in the no-reply error.
    MethodReply(MessengerEndpoint::BinaryReply sink, QString channel, QString method);
    MethodReply(MethodReply &&other) noexcept;
    /// Answers noReplyCode for the call this reply held before, if it was still open.
    MethodReply &operator=(MethodReply &&other) noexcept;
    MethodReply(const MethodReply &) = delete;
    MethodReply &operator=(const MethodReply &) = delete;
    ~MethodReply();

    void success(const EncodableValue &value = {});
    void error(const QString &code, const QString &message = {}, const EncodableValue &details = {});
    void notImplemented();

    /// False until the first answer; true for a reply that was moved from.
    [[nodiscard]] bool isAnswered() const { return m_answered; }

private:
    void answer(const MethodResult &result);
    void dropped();

    MessengerEndpoint::BinaryReply m_sink;
    QString m_channel;
    QString m_method;
    bool m_answered = false;
};

/// A named channel of method calls on one end of the messenger: it calls the handler of the same
/// name on the other end and serves calls from there with its own handler.
///
/// Arguments and answers are encoded with StandardCodec, so each side gets its own copy. The
/// handler stays registered on the endpoint until replaced or cleared, even after this object is
/// gone; the endpoint must outlive the channel.
class MethodChannel final
{
public:
    using Handler = std::function<void(const MethodCall &call, MethodReply reply)>;
    using ResultCallback = std::function<void(const MethodResult &result)>;

    MethodChannel(MessengerEndpoint &endpoint, QString name);

    [[nodiscard]] const QString &name() const { return m_name; }

    /// Serves calls from the other end; an empty handler stops serving them, and calls then
    /// answer not-implemented. A handler that throws is logged; its caller gets noReplyCode.
    void setMethodCallHandler(Handler handler);

    /// Sends the call; onResult runs in a later turn of the event loop. An answer that cannot be
    /// decoded arrives as the error malformedReplyCode.
    void invokeMethod(const QString &method, const EncodableValue &arguments = {}, ResultCallback onResult = {});

    /// The same as invokeMethod, awaited.
    QCoro::Task<MethodResult> call(QString method, EncodableValue arguments = {});

    static inline const QString malformedReplyCode = QStringLiteral("malformed_reply");
    static inline const QString malformedCallCode = QStringLiteral("malformed_call");

private:
    MessengerEndpoint &m_endpoint;
    QString m_name;
};

} // namespace quillon::channels
