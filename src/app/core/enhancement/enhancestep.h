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

/// The model finished: enhanced holds the rewritten prompt, never blank.
struct FinalStep
{
    QString enhanced;

    friend bool operator==(const FinalStep &, const FinalStep &) = default;
};

/// Why a reply gave neither a prompt nor a question; reported as telemetry by the enhancement
/// dialog.
namespace fallbackreason {
inline const QString noJson = QStringLiteral("no_json");
inline const QString decodeError = QStringLiteral("decode_error");
inline const QString badAction = QStringLiteral("bad_action");
inline const QString emptyQuestions = QStringLiteral("empty_questions");
/// The model asked after it was told to finish.
inline const QString askWhenForced = QStringLiteral("ask_when_forced");
} // namespace fallbackreason

/// A reply that holds no usable step. It ends the round as a failure: no part of it is ever
/// shown or pasted as a prompt, since it is protocol text, not the user's.
struct UnusableReply
{
    /// One of the fallbackreason codes.
    QString reason;
    /// What the model wrote, for the dialog's word count of the model's output only.
    QString reply;

    friend bool operator==(const UnusableReply &, const UnusableReply &) = default;
};

/// A model turn: a step, or a reply that gave none.
using EnhanceStep = std::variant<AskStep, FinalStep, UnusableReply>;

} // namespace quillon
