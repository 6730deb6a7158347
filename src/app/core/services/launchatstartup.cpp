/*
 * Reads and changes the login setting through calls to the host, opening a channel object for each
 * call. Enabling and disabling first read the current state and write only on a difference. An
 * unsuccessful answer from the host becomes a LaunchAtStartupException, which passes through to
 * the caller.
 */
#include "core/services/launchatstartup.h"

#include "channels/methodchannel.h"

#include <QDebug>

namespace quillon {

namespace {

using channels::MethodChannel;
using channels::MethodResult;

[[noreturn]] void throwFailure(const QString &method, const MethodResult &result)
{
    QString description;
    // Only an error carries a host message; any other unsuccessful result, such as not
    // implemented, is described by its debug form.
    if (result.isError())
        description = result.error().message;
    else
        QDebug(&description).nospace() << result;
    QString message;
    QDebug(&message).nospace().noquote() << method << " failed: " << result;
    throw LaunchAtStartupException(message, description);
}

} // namespace

LaunchAtStartup::LaunchAtStartup(channels::MessengerEndpoint &hostChannels)
    : m_hostChannels(hostChannels)
{
}

QCoro::Task<bool> LaunchAtStartup::isEnabled()
{
    MethodChannel channel(m_hostChannels, channelName);
    const QString method = QStringLiteral("launchAtStartupIsEnabled");
    const MethodResult result = co_await channel.call(method);
    if (!result.isSuccess())
        throwFailure(method, result);
    // Any value that is not a boolean lands here, not just null. There is no host error to quote,
    // so one text fills both arguments.
    if (!result.value().isBool()) {
        const QString message = method + QStringLiteral(" returned a null response");
        throw LaunchAtStartupException(message, message);
    }
    co_return result.value().toBool();
}

QCoro::Task<bool> LaunchAtStartup::enable()
{
    // If this read throws, nothing is written, so the setting is never changed from an unknown
    // state.
    const bool alreadyEnabled = co_await isEnabled();
    if (!alreadyEnabled)
        co_await setEnabled(true);
    co_return true;
}

QCoro::Task<bool> LaunchAtStartup::disable()
{
    const bool enabled = co_await isEnabled();
    if (enabled)
        co_await setEnabled(false);
    co_return true;
}

QCoro::Task<void> LaunchAtStartup::setEnabled(bool enabled)
{
    MethodChannel channel(m_hostChannels, channelName);
    const QString method = QStringLiteral("launchAtStartupSetEnabled");
    channels::EncodableMap map;
    map.insert(QStringLiteral("setEnabledValue"), enabled);
    const channels::EncodableValue arguments(map);
    // Only success or failure matters here; a value in the answer is ignored.
    const MethodResult result = co_await channel.call(method, arguments);
    if (!result.isSuccess())
        throwFailure(method, result);
}

} // namespace quillon
