#include "core/search/fuzzysearch.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

struct ScoreCase
{
    QString query;
    QString text;
    double expected;
};

TEST(FuzzySearch, ScoresFollowTheWorkedExamples)
{
    const ScoreCase cases[] = {
        // 5.0 + 3.0 + 3.0 over three characters.
        {QStringLiteral("abc"), QStringLiteral("abc"), 11.0 / 3},
        {QStringLiteral("ABC"), QStringLiteral("abc"), 11.0 / 3},
        {QStringLiteral("abc"), QStringLiteral("AbC"), 11.0 / 3},
        // A run keeps growing past the first three characters: 5 + 3 + 3 + 3.
        {QStringLiteral("abcd"), QStringLiteral("abcd"), 14.0 / 4},
        // After a hyphen (1 + 2), then consecutive with a run of 0 (1.5); 7 extra characters.
        {QStringLiteral("pr"), QStringLiteral("my-prompt"), 4.5 / 2 / 1.07},
        // Every letter starts a word: 5.0 + 3.5 + 3.0, two extra characters.
        {QStringLiteral("xyz"), QStringLiteral("x y z"), 11.5 / 3 / 1.02},
        {QStringLiteral("zyx"), QStringLiteral("x y z"), 0.0},
        {QStringLiteral("abc"), QStringLiteral("abcd"), 11.0 / 3 / 1.01},
        {QStringLiteral(""), QStringLiteral("anything"), 1.0},
        {QStringLiteral("a"), QStringLiteral(""), 0.0},
        // "İ" lower-cases to two characters: the length penalty still uses the original lengths...
        {QStringLiteral("i"), QStringLiteral("İ"), 5.0},
        // ...while positions and the word-start test are those of the lower-cased text ("i̇-b").
        {QStringLiteral("b"), QStringLiteral("İ-b"), 3.0 / 1.02},
    };
    for (const ScoreCase &c : cases) {
        SCOPED_TRACE(qPrintable(c.query + QStringLiteral(" in ") + c.text));
        EXPECT_NEAR(FuzzySearch::score(c.query, c.text), c.expected, 1e-12);
        EXPECT_EQ(FuzzySearch::matches(c.query, c.text), c.expected > 0);
    }
}

TEST(FuzzySearch, LongerTextRanksBelowOtherwiseEqualShorterText)
{
    const double shorter = FuzzySearch::score(QStringLiteral("mail"), QStringLiteral("mail draft"));
    const double longer = FuzzySearch::score(QStringLiteral("mail"), QStringLiteral("mail draft, formal"));
    EXPECT_GT(shorter, longer);
    EXPECT_NEAR(shorter / longer, 1.14 / 1.06, 1e-12);
}

TEST(FuzzySearch, MatchesIsAnInOrderSubsequenceTest)
{
    EXPECT_TRUE(FuzzySearch::matches(QStringLiteral("abc"), QStringLiteral("a-b-c")));
    EXPECT_TRUE(FuzzySearch::matches(QStringLiteral("ABC"), QStringLiteral("xaxbxc")));
    EXPECT_TRUE(FuzzySearch::matches(QStringLiteral(""), QStringLiteral("")));
    EXPECT_FALSE(FuzzySearch::matches(QStringLiteral("acb"), QStringLiteral("abc")));
    EXPECT_FALSE(FuzzySearch::matches(QStringLiteral("aa"), QStringLiteral("a")));
}

TEST(FuzzySearch, WordBoundariesAreTheFiveSeparators)
{
    for (const QChar c : QStringLiteral(" -_./"))
        EXPECT_TRUE(FuzzySearch::isWordBoundary(c)) << int(c.unicode());
    for (const QChar c : QStringLiteral("a,\t\\:\n"))
        EXPECT_FALSE(FuzzySearch::isWordBoundary(c)) << int(c.unicode());
}

} // namespace
} // namespace quillon
