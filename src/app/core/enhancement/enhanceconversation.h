#pragma once

#include "core/enhancement/enhancestep.h"

#include <QList>
#include <QString>

#include <variant>
#include <vector>

namespace quillon {

/// The user's prompt; always the first turn.
struct OriginalPromptTurn
{
    QString prompt;

    friend bool operator==(const OriginalPromptTurn &, const OriginalPromptTurn &) = default;
};

/// Questions the model asked in one round, after already-asked ones were dropped.
struct AskedQuestionsTurn
{
    QList<ClarifyingQuestion> questions;

    friend bool operator==(const AskedQuestionsTurn &, const AskedQuestionsTurn &) = default;
};

/// The user's reply to a round: answers in question order, or a skip.
struct AnswersTurn
{
    QList<QuestionAnswer> answers;
    bool skipped = false;

    friend bool operator==(const AnswersTurn &, const AnswersTurn &) = default;
};

using EnhanceTurn = std::variant<OriginalPromptTurn, AskedQuestionsTurn, AnswersTurn>;

/// An enhancement so far. The model remembers nothing between rounds, so every round sends
/// the whole conversation again; the value is never changed in place.
class EnhanceConversation final
{
public:
    /// A conversation holding only the original prompt.
    explicit EnhanceConversation(QString originalPrompt);

    /// This conversation followed by turn.
    [[nodiscard]] EnhanceConversation withTurn(EnhanceTurn turn) const;

    [[nodiscard]] const std::vector<EnhanceTurn> &turns() const { return m_turns; }
    /// Number of AskedQuestionsTurn entries.
    [[nodiscard]] int roundCount() const;
    [[nodiscard]] const QString &originalPrompt() const;

    friend bool operator==(const EnhanceConversation &, const EnhanceConversation &) = default;

private:
    explicit EnhanceConversation(std::vector<EnhanceTurn> turns);

    std::vector<EnhanceTurn> m_turns;
};

/// The user message of a round: every turn in order and, with forceFinal, the order to finish.
[[nodiscard]] QString buildTranscript(const EnhanceConversation &conversation, bool forceFinal);

/// questions without those already asked in an earlier round. Questions match when equal
/// after trimming and lower-casing; a reworded question is kept. Ids are kept as they were.
[[nodiscard]] QList<ClarifyingQuestion> dropAlreadyAsked(const QList<ClarifyingQuestion> &questions,
                                                         const EnhanceConversation &conversation);

} // namespace quillon
