#include "channels/methodchannel.h"

#include "channels/standardcodec.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace quillon::channels {

namespace {

Q_LOGGING_CATEGORY(lcChannels, "quillon.channels")

MethodResult decodeAnswer(const QByteArray &answer)
{
    // Undecodable bytes become an ordinary failure, so callers handle them like any other error.
    // An empty answer is not malformed: it decodes to not-implemented.
    QString problem;
    if (auto result = StandardCodec::decodeResult(answer, &problem))
        return std::move(*result);
    return MethodResult::failure({MethodChannel::malformedReplyCode, problem, {}});
}

/// Resumes the awaiting coroutine with the answer. The messenger never answers inside send(),
/// so the resume always happens after await_suspend has returned. A message or answer the
/// messenger drops (it went first) resumes it with noReplyCode, when its last hold goes.
class AnswerAwaiter final
{
    /// The coroutine still waiting, resumed once.
    class Waiting final
    {
    public:
        Waiting(AnswerAwaiter &awaiter, std::coroutine_handle<> awaiting) : m_awaiter(awaiter), m_awaiting(awaiting) {}
        ~Waiting()
        {
            // Dropped, most often while the program is being taken apart, where what the
            // coroutine returns to may be gone already: it goes on from the event loop instead,
            // and stays put once the loop has ended.
            const std::coroutine_handle<> awaiting = std::exchange(m_awaiting, {});
            QCoreApplication *application = QCoreApplication::instance();
            if (!awaiting || !application)
                return;
            QMetaObject::invokeMethod(application, [awaiter = &m_awaiter, awaiting] {
                awaiter->m_result = MethodResult::failure({MethodReply::noReplyCode, QStringLiteral("The answer was dropped"), {}});
                awaiting.resume();
            }, Qt::QueuedConnection);
        }
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;

        void resume(MethodResult result)
        {
            if (const std::coroutine_handle<> awaiting = std::exchange(m_awaiting, {})) {
                m_awaiter.m_result = std::move(result);
                awaiting.resume();
            }
        }

    private:
        AnswerAwaiter &m_awaiter;
        std::coroutine_handle<> m_awaiting;
    };

public:
    AnswerAwaiter(MessengerEndpoint &endpoint, QString channel, QByteArray message)
        : m_endpoint(endpoint)
        , m_channel(std::move(channel))
        , m_message(std::move(message))
    {
    }

    // Suspends every time, because the result exists only once the callback has run.
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The awaiter lives in the suspended coroutine's frame until the resume below.
        auto waiting = std::make_shared<Waiting>(*this, awaiting);
        m_endpoint.send(m_channel, m_message,
                        [waiting](const QByteArray &answer) { waiting->resume(decodeAnswer(answer)); });
    }

    // Requires m_result to be set, which the callback does before resuming. The result is moved
    // out, so this works once.
    MethodResult await_resume() { return std::move(*m_result); }

private:
    MessengerEndpoint &m_endpoint;
    QString m_channel;
    QByteArray m_message;
    std::optional<MethodResult> m_result;
};

} // namespace

MethodReply::MethodReply(MessengerEndpoint::BinaryReply sink, QString channel, QString method)
    : m_sink(std::move(sink))
    , m_channel(std::move(channel))
    , m_method(std::move(method))
{
}

// Marks the source as answered, so its destructor stays silent and the call is left to the new
// object. The names are copied, so a late answer on the source can still be logged with them.
MethodReply::MethodReply(MethodReply &&other) noexcept
    : m_sink(std::move(other.m_sink))
    , m_channel(other.m_channel)
    , m_method(other.m_method)
    , m_answered(std::exchange(other.m_answered, true))
{
}

MethodReply &MethodReply::operator=(MethodReply &&other) noexcept
{
    if (this != &other) {
        // The old call has to be answered before its sink is overwritten. The self-assignment
        // check keeps an open reply from being answered as dropped here.
        dropped();
        m_sink = std::move(other.m_sink);
        m_channel = other.m_channel;
        m_method = other.m_method;
        m_answered = std::exchange(other.m_answered, true);
    }
    return *this;
}

MethodReply::~MethodReply()
{
    dropped();
}

void MethodReply::success(const EncodableValue &value)
{
    answer(MethodResult::success(value));
}

void MethodReply::error(const QString &code, const QString &message, const EncodableValue &details)
{
    answer(MethodResult::failure({code, message, details}));
}

void MethodReply::notImplemented()
{
    answer(MethodResult::notImplemented());
}

void MethodReply::answer(const MethodResult &result)
{
    if (m_answered) {
        qCWarning(lcChannels).nospace() << "Ignored a second answer to " << m_method << " on " << m_channel << ": "
                                        << result;
        return;
    }
    // Set before the sink runs, so an answer attempted from inside the sink is ignored instead of
    // being sent twice.
    m_answered = true;
    if (m_sink)
        m_sink(StandardCodec::encodeResult(result));
}

// Shared by the destructor and move assignment. Moved-from replies count as answered and return at
// once.
void MethodReply::dropped()
{
    if (m_answered)
        return;
    qCWarning(lcChannels).nospace() << "The handler of " << m_method << " on " << m_channel
                                    << " dropped its reply without answering";
    error(noReplyCode,
          QStringLiteral("The handler of \"%1\" on \"%2\" did not answer").arg(m_method, m_channel));
}

MethodChannel::MethodChannel(MessengerEndpoint &endpoint, QString name)
    : m_endpoint(endpoint)
    , m_name(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!handler) {
        m_endpoint.setMessageHandler(m_name, {});
        return;
    }
    // Captures nothing of this object, so the handler may outlive it.
    m_endpoint.setMessageHandler(
        m_name, [name = m_name, handler = std::move(handler)](const QByteArray &message, MessengerEndpoint::BinaryReply reply) {
            QString problem;
            const std::optional<MethodCall> call = StandardCodec::decodeMethodCall(message, &problem);
            if (!call) {
                qCWarning(lcChannels).nospace() << "Could not read a call on " << name << ": " << problem;
                // No method name is known yet, so the failure goes straight to the raw reply
                // instead of through a MethodReply.
                reply(StandardCodec::encodeResult(MethodResult::failure({malformedCallCode, problem, {}})));
                return;
            }
            // An exception must not unwind into the event loop. A reply the handler dropped on
            // the way out has already answered the caller with noReplyCode.
            try {
                // The call is a local of this lambda and the handler gets only a reference, so a
                // handler that answers later must copy what it needs from it. The reply is handed
                // over by value and can be moved away and kept.
                handler(*call, MethodReply(std::move(reply), name, call->method));
            } catch (const std::exception &e) {
                qCWarning(lcChannels).nospace() << "The handler of " << call->method << " on " << name
                                                << " threw: " << e.what();
            } catch (...) {
                qCWarning(lcChannels).nospace() << "The handler of " << call->method << " on " << name
                                                << " threw an unknown exception";
            }
        });
}

void MethodChannel::invokeMethod(const QString &method, const EncodableValue &arguments, ResultCallback onResult)
{
    // Without a callback this stays empty, and no answer is decoded.
    MessengerEndpoint::BinaryReply onAnswer;
    if (onResult)
        onAnswer = [onResult = std::move(onResult)](const QByteArray &answer) { onResult(decodeAnswer(answer)); };
    m_endpoint.send(m_name, StandardCodec::encodeMethodCall({method, arguments}), std::move(onAnswer));
}

QCoro::Task<MethodResult> MethodChannel::call(QString method, EncodableValue arguments)
{
    // Built before the co_await: with g++ 12, a brace-initialised temporary inside the co_await
    // expression was freed twice (seen under AddressSanitizer).
    const MethodCall methodCall{std::move(method), std::move(arguments)};
    // A named local lives in the coroutine frame across the suspension, which the callback's
    // pointer to the awaiter depends on. It has its own copy of the channel name, so nothing after
    // the suspension reads this object.
    AnswerAwaiter awaiter(m_endpoint, m_name, StandardCodec::encodeMethodCall(methodCall));
    co_return co_await awaiter;
}

} // namespace quillon::channels
