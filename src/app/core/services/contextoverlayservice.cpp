#include "core/services/contextoverlayservice.h"

#include "core/errors/detachedtask.h"

#include <QDebug>
#include <QPointer>

namespace quillon {

using channels::EncodableMap;
using channels::MethodResult;

namespace {

void logFailure(const char *prefix, const MethodResult &result)
{
    qDebug().noquote().nospace() << prefix << result;
}

} // namespace

ContextOverlayService::ContextOverlayService(channels::MessengerEndpoint &hostChannels, EnhanceCallback enhance)
    : m_channel(hostChannels, channelName), m_enhance(std::move(enhance))
{
    // The handler outlives the service on the endpoint: clearing it here would also clear the
    // handler of a newer service registered meanwhile (set-up runs again after onboarding). A
    // handler whose service is gone answers as if nothing handled the channel.
    m_channel.setMethodCallHandler(
        [self = QPointer<ContextOverlayService>(this)](const channels::MethodCall &call, channels::MethodReply reply) {
            if (self)
                self->handleNativeCall(call, std::move(reply));
            else
                reply.notImplemented();
        });
}

QCoro::Task<void> ContextOverlayService::init(bool enabled)
{
    QPointer<ContextOverlayService> self(this);
    // Arguments are built before the co_await: g++ 12 mishandles brace temporaries inside it.
    EncodableMap arguments;
    arguments.insert(QStringLiteral("enabled"), enabled);
    const MethodResult result = co_await m_channel.call(QStringLiteral("init"), arguments);
    if (!result.isSuccess())
        logFailure("Context overlay init failed: ", result);
    else if (self)
        m_enabled = enabled;
}

QCoro::Task<void> ContextOverlayService::start()
{
    QPointer<ContextOverlayService> self(this);
    const MethodResult result = co_await m_channel.call(QStringLiteral("start"));
    if (!result.isSuccess())
        logFailure("Context overlay start failed: ", result);
    else if (self)
        m_enabled = true;
}

QCoro::Task<void> ContextOverlayService::stop()
{
    QPointer<ContextOverlayService> self(this);
    const MethodResult result = co_await m_channel.call(QStringLiteral("stop"));
    if (!result.isSuccess())
        logFailure("Context overlay stop failed: ", result);
    else if (self)
        m_enabled = false;
}

QCoro::Task<void> ContextOverlayService::toggle()
{
    // The choice rests on the last state the host accepted, so a toggle after a failed start sends
    // start again.
    if (m_enabled)
        co_await stop();
    else
        co_await start();
}

QCoro::Task<void> ContextOverlayService::setTheme(QString theme)
{
    EncodableMap arguments;
    arguments.insert(QStringLiteral("theme"), theme);
    // Nothing after this await touches a member, so no copy of m_alive is taken.
    const MethodResult result = co_await m_channel.call(QStringLiteral("setTheme"), arguments);
    if (!result.isSuccess())
        logFailure("Context overlay setTheme failed: ", result);
}

QCoro::Task<std::optional<QString>> ContextOverlayService::readFocusedText()
{
    const MethodResult result = co_await m_channel.call(QStringLiteral("readFocusedText"));
    if (!result.isSuccess()) {
        logFailure("Failed to read focused text: ", result);
        co_return std::nullopt;
    }
    // A success without a string, such as a null value, means no text and is not logged as a
    // failure.
    if (!result.value().isString())
        co_return std::nullopt;
    co_return result.value().toString();
}

void ContextOverlayService::handleNativeCall(const channels::MethodCall &call, channels::MethodReply reply)
{
    if (call.method == QStringLiteral("onOverlayClicked")) {
        // Replying first lets the host finish its click call before handleOverlayClick calls back
        // into it for the text.
        reply.success();
        startDetached(handleOverlayClick());
        return;
    }
    reply.error(QStringLiteral("not_implemented"), QStringLiteral("Not implemented: ") + call.method);
}

QCoro::Task<void> ContextOverlayService::handleOverlayClick()
{
    QPointer<ContextOverlayService> self(this);
    const std::optional<QString> text = co_await readFocusedText();
    if (self && text && !text->trimmed().isEmpty())
        m_enhance(*text);
}

} // namespace quillon
