#include "core/services/textinsertionservice.h"

#include "channels/methodchannel.h"
#include "core/services/clipboardservice.h"

#include <QCoroTimer>
#include <QDebug>

#include <chrono>

namespace quillon {

namespace {

using channels::MethodChannel;
using channels::MethodResult;

// The previous application needs a moment to come to the front before the keys arrive.
constexpr std::chrono::milliseconds activationSettleTime{150};

QString describe(const MethodResult &result)
{
    QString text;
    QDebug(&text).nospace() << result;
    return text;
}

// A call's answer as the service reads it: the value, or nothing after logging errorPrefix.
// Not-implemented counts as an error: the host is too old or too new for us.
std::optional<channels::EncodableValue> valueOrLog(const MethodResult &result, QStringView errorPrefix)
{
    if (result.isSuccess())
        return result.value();
    qDebug().noquote() << errorPrefix.toString() + describe(result);
    return std::nullopt;
}

bool boolOrFalse(const std::optional<channels::EncodableValue> &value)
{
    return value && value->isBool() && value->toBool();
}

} // namespace

TextInsertionService::TextInsertionService(channels::MessengerEndpoint &hostChannels, ClipboardService &clipboard)
    : m_hostChannels(hostChannels), m_clipboard(clipboard)
{
}

QCoro::Task<void> TextInsertionService::savePreviousApp()
{
    MethodChannel channel(m_hostChannels, channelName);
    const MethodResult result = co_await channel.call(QStringLiteral("savePreviousApp"));
    valueOrLog(result, u"Error saving previous app: ");
}

QCoro::Task<bool> TextInsertionService::activatePreviousApp()
{
    MethodChannel channel(m_hostChannels, channelName);
    const MethodResult result = co_await channel.call(QStringLiteral("activatePreviousApp"));
    co_return boolOrFalse(valueOrLog(result, u"Error activating previous app: "));
}

QCoro::Task<bool> TextInsertionService::simulateCopy()
{
    MethodChannel channel(m_hostChannels, channelName);
    const MethodResult result = co_await channel.call(QStringLiteral("simulateCopy"));
    co_return boolOrFalse(valueOrLog(result, u"Error simulating copy: "));
}

QCoro::Task<std::optional<QString>> TextInsertionService::getSelectedTextFromTerminal()
{
    MethodChannel channel(m_hostChannels, channelName);
    const MethodResult result = co_await channel.call(QStringLiteral("getSelectedTextFromTerminal"));
    const auto value = valueOrLog(result, u"Error getting selected text from terminal: ");
    if (!value || !value->isString())
        co_return std::nullopt;
    co_return value->toString();
}

QCoro::Task<bool> TextInsertionService::checkAccessibility()
{
    MethodChannel channel(m_hostChannels, channelName);
    const MethodResult result = co_await channel.call(QStringLiteral("checkAccessibility"));
    co_return boolOrFalse(valueOrLog(result, u"Error checking accessibility: "));
}

QCoro::Task<void> TextInsertionService::requestAccessibility()
{
    MethodChannel channel(m_hostChannels, channelName);
    const MethodResult result = co_await channel.call(QStringLiteral("requestAccessibility"));
    valueOrLog(result, u"Error requesting accessibility: ");
}

QCoro::Task<bool> TextInsertionService::insertText(QString text)
{
    return paste(std::move(text), {});
}

QCoro::Task<bool> TextInsertionService::replaceSelection(QString text, QString selected)
{
    return paste(std::move(text), channels::EncodableMap{{QStringLiteral("replacing"), std::move(selected)}});
}

QCoro::Task<bool> TextInsertionService::paste(QString text, channels::EncodableValue arguments)
{
    m_clipboard.copyToClipboard(text);
    // Awaited into a local: g++ 12 miscompiles some co_await expressions inside conditions.
    const bool activated = co_await activatePreviousApp();
    if (!activated) {
        qDebug().noquote() << "Failed to activate previous app";
        co_return false;
    }
    QTimer settle;
    settle.setSingleShot(true);
    // A coarse timer may fire 5 % early, before the window is in front.
    settle.setTimerType(Qt::PreciseTimer);
    settle.start(activationSettleTime);
    co_await settle;

    MethodChannel channel(m_hostChannels, channelName);
    const MethodResult result = co_await channel.call(QStringLiteral("simulatePaste"), std::move(arguments));
    co_return boolOrFalse(valueOrLog(result, u"Error simulating paste: "));
}

} // namespace quillon
