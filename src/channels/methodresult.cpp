/*
 * Gives read access to the outcome held in a MethodResult without throwing when another outcome is
 * asked for, and prints calls, errors and results for logs.
 */
#include "channels/methodresult.h"

namespace quillon::channels {

const EncodableValue &MethodResult::value() const
{
    // Static, so the returned reference stays valid when there is no value to refer to.
    static const EncodableValue null;
    const auto *value = std::get_if<EncodableValue>(&m_state);
    return value ? *value : null;
}

const ChannelError &MethodResult::error() const
{
    static const ChannelError none;
    const auto *error = std::get_if<ChannelError>(&m_state);
    return error ? *error : none;
}

QDebug operator<<(QDebug debug, const MethodCall &call)
{
    // Restores the caller's spacing and quoting settings on return.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << call.method << '(' << call.arguments << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ChannelError &error)
{
    const QDebugStateSaver saver(debug);
    // Automatic quoting is off because the quotes around the message are written by hand.
    debug.nospace().noquote() << error.code << ", \"" << error.message << "\", " << error.details;
    return debug;
}

QDebug operator<<(QDebug debug, const MethodResult &result)
{
    const QDebugStateSaver saver(debug);
    debug.nospace();
    if (result.isSuccess())
        debug << "success(" << result.value() << ')';
    else if (result.isError())
        debug << "error(" << result.error() << ')';
    else
        debug << "notImplemented";
    return debug;
}

} // namespace quillon::channels
