#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace quillon {

/// One clarifying question as accepted from a model reply.
struct ClarifyingQuestion
{
    /// "q1".."q3" in the order the questions were accepted; kept when questions asked in an earlier round are dropped.
    QString id;
    /// As the model wrote it, never blank, not trimmed.
    QString question;
    /// An example answer; none when the model gave none or only white space.
    std::optional<QString> hint;

    friend bool operator==(const ClarifyingQuestion &, const ClarifyingQuestion &) = default;
};

struct QuestionAnswer
{
    QString questionId;
    /// As typed; may be empty.
    QString answer;

    [[nodiscard]] bool isBlank() const { return answer.trimmed().isEmpty(); }

    friend bool operator==(const QuestionAnswer &, const QuestionAnswer &) = default;
};

/// What the comparison view shows and what its accept actions hand on.
struct EnhancementResult
{
    QString originalPrompt;
    QString enhanced;

    friend bool operator==(const EnhancementResult &, const EnhancementResult &) = default;
};

/// The model wants answers before it finishes: one to three questions.
struct AskStep
{
    QList<ClarifyingQuestion> questions;

    friend bool operator==(const AskStep &, const AskStep &) = default;
};

/// The model finished. A reply that was no usable step also ends here, with the raw reply as
/// the enhanced text and a reason code for telemetry.
struct FinalStep
{
    QString enhanced;
    /// None for a well-formed final step, otherwise one of the codes below.
    std::optional<QString> fallbackReason;

    friend bool operator==(const FinalStep &, const FinalStep &) = default;
};

/// Fallback reason codes, reported as telemetry by the enhancement dialog.
namespace fallbackreason {
inline const QString noJson = QStringLiteral("no_json");
inline const QString decodeError = QStringLiteral("decode_error");
inline const QString badAction = QStringLiteral("bad_action");
inline const QString emptyQuestions = QStringLiteral("empty_questions");
} // namespace fallbackreason

/// A model turn: exactly one of the two steps.
using EnhanceStep = std::variant<AskStep, FinalStep>;

} // namespace quillon
