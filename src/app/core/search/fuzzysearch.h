#pragma once

#include <QChar>
#include <QString>

namespace quillon {

/// Subsequence fuzzy matching of a typed query against a text, case-insensitive.
///
/// Matching is greedy: each query character pairs with its first occurrence after the previous
/// pair, and no better alignment is searched, so a score is one pass over the text. Points
/// favour runs of consecutive characters, word starts and the first three characters; longer
/// texts lose 1 % per extra character.
class FuzzySearch final
{
public:
    FuzzySearch() = delete;

    /// True when every query character occurs in the text in order (an empty query matches
    /// everything).
    [[nodiscard]] static bool matches(const QString &query, const QString &text);

    /// 1.0 for an empty query, 0.0 when the query does not match, otherwise a positive score;
    /// the length penalty uses the lengths before lower-casing.
    [[nodiscard]] static double score(const QString &query, const QString &text);

    /// The characters after which a match counts as the start of a word.
    [[nodiscard]] static constexpr bool isWordBoundary(QChar c) noexcept
    {
        const char16_t u = c.unicode();
        return u == u' ' || u == u'-' || u == u'_' || u == u'.' || u == u'/';
    }
};

} // namespace quillon
