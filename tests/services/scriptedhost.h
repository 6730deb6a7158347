#pragma once

#include "../channels/printers.h"
#include "channels/methodchannel.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace quillon::test {

/// One host channel answering from a script: a canned answer per method, and every call it got
/// in order. Methods without an answer are not implemented.
class ScriptedHost
{
public:
    ScriptedHost(channels::MessengerEndpoint &hostSide, const QString &channelName)
        : m_channel(hostSide, channelName)
    {
        m_channel.setMethodCallHandler([this](const channels::MethodCall &call, channels::MethodReply reply) {
            calls << call;
            if (onCall)
                onCall(call);
            const auto answer = answers.constFind(call.method);
            if (answer == answers.constEnd())
                reply.notImplemented();
            else if (answer->isError())
                reply.error(answer->error().code, answer->error().message, answer->error().details);
            else if (answer->isNotImplemented())
                reply.notImplemented();
            else
                reply.success(answer->value());
        });
    }

    [[nodiscard]] QStringList methods() const
    {
        QStringList names;
        for (const auto &call : calls)
            names << call.method;
        return names;
    }

    QHash<QString, channels::MethodResult> answers;
    QList<channels::MethodCall> calls;
    /// Runs before each answer, for instance to look at the clipboard at that moment.
    std::function<void(const channels::MethodCall &)> onCall;

private:
    channels::MethodChannel m_channel;
};

/// The debug lines logged while it lives.
class CapturedLog
{
public:
    CapturedLog() { s_current = this; m_previous = qInstallMessageHandler(&CapturedLog::handle); }
    ~CapturedLog() { qInstallMessageHandler(m_previous); s_current = nullptr; }
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current)
            s_current->lines << message;
    }

    static inline CapturedLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace quillon::test
