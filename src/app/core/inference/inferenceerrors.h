#pragma once

#include "core/models/installedmodel.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace quillon {

/// Common base of the failures the model services raise. They are not AppExceptions: the view
/// that started the work decides what the user reads, so these carry only a technical text.
class InferenceFailure : public std::exception
{
public:
    [[nodiscard]] virtual QString toString() const = 0;
    [[nodiscard]] const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

/// Why no model could be handed out. The order is part of the contract; hashMismatch is kept
/// for the recovery screen's mapping even though the loader never checks the digest.
enum class ModelNotAvailableCause { notInstalled, missing, sizeMismatch, hashMismatch };

/// "ModelNotAvailableCause.<name>".
[[nodiscard]] QString toString(ModelNotAvailableCause cause);

/// A duration as hours:minutes:seconds with six fraction digits, e.g. "0:00:30.000000".
[[nodiscard]] QString formatDuration(std::chrono::microseconds duration);

class ModelNotAvailableException final : public InferenceFailure
{
public:
    ModelNotAvailableException(ModelNotAvailableCause cause, std::optional<InstalledModel> lastKnown);

    [[nodiscard]] ModelNotAvailableCause cause() const { return m_cause; }
    [[nodiscard]] const std::optional<InstalledModel> &lastKnown() const { return m_lastKnown; }

    /// "ModelNotAvailableException(cause: <cause>, lastKnown: <model id or null>)".
    [[nodiscard]] QString toString() const override;

private:
    ModelNotAvailableCause m_cause;
    std::optional<InstalledModel> m_lastKnown;
};

class InferenceTimeoutException final : public InferenceFailure
{
public:
    explicit InferenceTimeoutException(std::chrono::microseconds timeout);

    [[nodiscard]] std::chrono::microseconds timeout() const { return m_timeout; }

    /// "InferenceTimeoutException(timeout=0:00:30.000000)".
    [[nodiscard]] QString toString() const override;

private:
    std::chrono::microseconds m_timeout;
};

class InferenceErrorException final : public InferenceFailure
{
public:
    explicit InferenceErrorException(QString message);

    [[nodiscard]] const QString &message() const { return m_message; }

    /// "InferenceErrorException: <message>".
    [[nodiscard]] QString toString() const override;

private:
    QString m_message;
};

/// The turn's text does not fit the model's context beside the instruction and the room its answer
/// needs. Asking again cannot help: only a shorter text can.
class PromptTooLongException final : public InferenceFailure
{
public:
    PromptTooLongException(int textTokens, int maxTextTokens);

    [[nodiscard]] int textTokens() const { return m_textTokens; }
    [[nodiscard]] int maxTextTokens() const { return m_maxTextTokens; }

    /// "PromptTooLongException(tokens: 5200, at most: 2300)".
    [[nodiscard]] QString toString() const override;

private:
    int m_textTokens;
    int m_maxTextTokens;
};

/// Raised by PendingInferenceRunner, the stand-in used when no real runner is available.
class PendingInferenceEngineException final : public InferenceFailure
{
public:
    [[nodiscard]] QString toString() const override;
};

} // namespace quillon
