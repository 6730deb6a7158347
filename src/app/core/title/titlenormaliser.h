#pragma once

#include <QString>

namespace quillon {

/// Longest title normaliseTitle returns. Titles are measured in characters (Unicode code
/// points, as the grammar counts them), so a cut never splits a surrogate pair.
inline constexpr qsizetype maxNormalisedTitleLength = 50;

/// A cut title is shortened to its last space only when that space lies beyond this position
/// (counted from 0); otherwise the cut stays at maxNormalisedTitleLength.
inline constexpr qsizetype minWordCutPosition = 20;

/// Turns a model reply into a title: the first line that survives clean-up (fences, list
/// markers, emphasis, preambles, "Title:" labels, wrapping quotes, backticks and trailing
/// commas or semicolons removed), cut to maxNormalisedTitleLength. Empty when no line survives.
[[nodiscard]] QString normaliseTitle(const QString &reply);

/// Drops one opening and one closing quote (straight or typographic, not necessarily a
/// matching pair) and trims; other text, including a lone quote, is returned unchanged.
[[nodiscard]] QString stripWrappingQuotes(const QString &text);

/// Keeps what follows the first colon when what precedes it is a lead-in such as
/// "Sure, here is a title" or "Suggested title"; any other text is returned unchanged.
[[nodiscard]] QString stripPreamble(const QString &text);

} // namespace quillon
