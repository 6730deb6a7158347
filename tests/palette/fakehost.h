#pragma once

#include "channels/channelmessenger.h"
#include "channels/methodchannel.h"
#include "core/services/textinsertionservice.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include <chrono>

#include <optional>

namespace quillon::test {

/// The host's end of the text-insertion channel, answering the way a desktop would: it records
/// every call, and a synthetic copy puts copiedSelection (when set) on the real clipboard.
class FakeHost final
{
public:
    FakeHost()
    {
        m_clock.start();
        m_channel.setMethodCallHandler([this](const channels::MethodCall &call, channels::MethodReply reply) {
            calls.append(call.method);
            arguments.append(call.arguments);
            callTimes.append(m_clock.elapsed());
            if (call.method == QLatin1String("checkAccessibility"))
                reply.success(accessibilityGranted);
            else if (call.method == QLatin1String("activatePreviousApp"))
                reply.success(activates);
            else if (call.method == QLatin1String("simulateCopy")) {
                if (copiedSelection && copyLandsAfter.count() == 0)
                    QGuiApplication::clipboard()->setText(*copiedSelection);
                else if (copiedSelection)
                    QTimer::singleShot(copyLandsAfter, Qt::PreciseTimer, [text = *copiedSelection] {
                        QGuiApplication::clipboard()->setText(text);
                    });
                reply.success(true);
            } else if (call.method == QLatin1String("simulatePaste"))
                reply.success(true);
            else if (call.method == QLatin1String("getSelectedTextFromTerminal"))
                reply.success(terminalSelection ? channels::EncodableValue(*terminalSelection) : channels::EncodableValue());
            else
                reply.success({});
        });
    }

    [[nodiscard]] channels::MessengerEndpoint &appSide() { return m_messenger.appSide(); }
    [[nodiscard]] qsizetype count(const QString &method) const { return calls.count(method); }

    bool accessibilityGranted = true;
    bool activates = true;
    /// What the front application has selected; none means the copy leaves the clipboard alone.
    std::optional<QString> copiedSelection;
    /// What a terminal in front has selected, read without copying.
    std::optional<QString> terminalSelection;
    /// How long the front application takes to put its selection on the clipboard after the copy.
    std::chrono::milliseconds copyLandsAfter{0};
    QStringList calls;
    /// What each of calls carried.
    QList<channels::EncodableValue> arguments;
    /// When each of calls arrived, in milliseconds since the host was made.
    QList<qint64> callTimes;

    /// Milliseconds from the first call of method to the first call of later.
    [[nodiscard]] qint64 timeBetween(const QString &method, const QString &later) const
    {
        return callTimes.value(calls.indexOf(later), -1) - callTimes.value(calls.indexOf(method), -1);
    }

private:
    QElapsedTimer m_clock;
    channels::ChannelMessenger m_messenger;
    channels::MethodChannel m_channel{m_messenger.hostSide(), TextInsertionService::channelName};
};

} // namespace quillon::test
