#pragma once

#include "channels/encodablevalue.h"

#include <QDebug>
#include <QString>

#include <variant>

namespace quillon::channels {

/// One call on a channel: the method's name and its single (often map or null) argument.
struct MethodCall
{
    QString method;
    EncodableValue arguments;

    friend bool operator==(const MethodCall &, const MethodCall &) = default;
};

/// A failure answered by the other side, or raised by the channel itself (see MethodReply).
struct ChannelError
{
    QString code;
    QString message;
    EncodableValue details;

    friend bool operator==(const ChannelError &, const ChannelError &) = default;
};

/// The answer to a call: exactly one of a value, an error, or "this method is not implemented".
/// Not-implemented is its own outcome because callers treat a missing handler differently from a
/// handler that failed.
class MethodResult final
{
public:
    /// A success with a null value, the answer of a method that returns nothing.
    MethodResult() = default;
    [[nodiscard]] static MethodResult success(EncodableValue value = {}) { return MethodResult(std::move(value)); }
    [[nodiscard]] static MethodResult failure(ChannelError error) { return MethodResult(std::move(error)); }
    [[nodiscard]] static MethodResult notImplemented() { return MethodResult(NotImplemented{}); }

    [[nodiscard]] bool isSuccess() const { return m_state.index() == 0; }
    [[nodiscard]] bool isError() const { return m_state.index() == 1; }
    [[nodiscard]] bool isNotImplemented() const { return m_state.index() == 2; }
    /// The answered value; null unless this is a success.
    [[nodiscard]] const EncodableValue &value() const;
    /// The answered error; empty unless this is an error.
    [[nodiscard]] const ChannelError &error() const;

    friend bool operator==(const MethodResult &, const MethodResult &) = default;

private:
    struct NotImplemented
    {
        friend bool operator==(NotImplemented, NotImplemented) { return true; }
    };
    using State = std::variant<EncodableValue, ChannelError, NotImplemented>;
    explicit MethodResult(State state) : m_state(std::move(state)) {}

    State m_state;
};

QDebug operator<<(QDebug debug, const MethodCall &call);
QDebug operator<<(QDebug debug, const ChannelError &error);
/// success(<value>), error(<code>, "<message>", <details>) or notImplemented.
QDebug operator<<(QDebug debug, const MethodResult &result);

} // namespace quillon::channels
