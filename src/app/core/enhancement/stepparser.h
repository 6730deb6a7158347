#pragma once

#include "core/enhancement/enhancestep.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace quillon {

/// Turns a complete model reply into a step. Never fails: a reply that gives no usable prompt
/// or question becomes an UnusableReply with its reason, and so does an ask while forceFinal is
/// set (the model was told to finish).
[[nodiscard]] EnhanceStep parseEnhanceStep(const QString &reply, bool forceFinal);

/// Straightens typographic double and single quotes, which small models like to use as JSON
/// delimiters.
[[nodiscard]] QString normalizeQuotes(const QString &text);

/// The first balanced {...} of text, braces inside strings not counted; none when no object
/// closes. Anything around it (prose, code fences) is ignored.
[[nodiscard]] std::optional<QString> extractFirstObject(const QString &text);

/// Up to three usable questions from a decoded "questions" value, numbered q1..q3.
[[nodiscard]] QList<ClarifyingQuestion> parseQuestions(const QJsonValue &questions);

} // namespace quillon
