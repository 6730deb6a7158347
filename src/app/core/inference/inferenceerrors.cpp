/*
 * Turns each failure into a technical text. A catcher that knows only std::exception calls what(),
 * which runs the virtual toString() of the actual failure and keeps the bytes in the object. The
 * texts are put together when asked for, from the values the failure was constructed with, if it
 * has any.
 */
#include "core/inference/inferenceerrors.h"

namespace quillon {

const char *InferenceFailure::what() const noexcept
{
    // The bytes must live in a member, because a pointer into a temporary would dangle on return.
    // Each call replaces them, so a pointer from an earlier call must not be kept.
    m_what = toString().toUtf8();
    return m_what.constData();
}

QString toString(ModelNotAvailableCause cause)
{
    const auto name = [cause] {
        switch (cause) {
        case ModelNotAvailableCause::notInstalled:
            return QStringLiteral("notInstalled");
        case ModelNotAvailableCause::missing:
            return QStringLiteral("missing");
        case ModelNotAvailableCause::sizeMismatch:
            return QStringLiteral("sizeMismatch");
        case ModelNotAvailableCause::hashMismatch:
            return QStringLiteral("hashMismatch");
        }
        // Reached only by a value outside the enum; without a default label the compiler can warn
        // when a new cause has no case.
        return QStringLiteral("unknown");
    }();
    return QStringLiteral("ModelNotAvailableCause.") + name;
}

QString formatDuration(std::chrono::microseconds duration)
{
    using namespace std::chrono;
    // The sign comes off first, since the parts of a negative duration would be negative too. For
    // example, -1500000 microseconds splits into 1 second and 500000 microseconds and prints as
    // "-0:00:01.500000". Hours are not wrapped at 24.
    const bool negative = duration.count() < 0;
    const auto total = negative ? -duration : duration;
    const auto hours = duration_cast<std::chrono::hours>(total);
    const auto minutes = duration_cast<std::chrono::minutes>(total - hours);
    const auto secs = duration_cast<seconds>(total - hours - minutes);
    const auto micros = total - hours - minutes - secs;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours.count())
        .arg(minutes.count(), 2, 10, QLatin1Char('0'))
        .arg(secs.count(), 2, 10, QLatin1Char('0'))
        .arg(micros.count(), 6, 10, QLatin1Char('0'));
}

ModelNotAvailableException::ModelNotAvailableException(ModelNotAvailableCause cause,
                                                       std::optional<InstalledModel> lastKnown)
    : m_cause(cause)
    , m_lastKnown(std::move(lastKnown))
{
}

QString ModelNotAvailableException::toString() const
{
    // The qualified name is needed, as the member toString() hides the free function.
    return QStringLiteral("ModelNotAvailableException(cause: ") + quillon::toString(m_cause)
        + QStringLiteral(", lastKnown: ") + (m_lastKnown ? m_lastKnown->modelId : QStringLiteral("null"))
        + QLatin1Char(')');
}

InferenceTimeoutException::InferenceTimeoutException(std::chrono::microseconds timeout)
    : m_timeout(timeout)
{
}

QString InferenceTimeoutException::toString() const
{
    return QStringLiteral("InferenceTimeoutException(timeout=") + formatDuration(m_timeout) + QLatin1Char(')');
}

InferenceErrorException::InferenceErrorException(QString message)
    : m_message(std::move(message))
{
}

QString InferenceErrorException::toString() const
{
    return QStringLiteral("InferenceErrorException: ") + m_message;
}

PromptTooLongException::PromptTooLongException(int textTokens, int maxTextTokens)
    : m_textTokens(textTokens)
    , m_maxTextTokens(maxTextTokens)
{
}

QString PromptTooLongException::toString() const
{
    return QStringLiteral("PromptTooLongException(tokens: %1, at most: %2)").arg(m_textTokens).arg(m_maxTextTokens);
}

QString PendingInferenceEngineException::toString() const
{
    return QStringLiteral("PendingInferenceEngineException: the local inference engine is not wired into this build");
}

} // namespace quillon
