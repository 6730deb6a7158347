/*
 * Tables of model replies and the title normaliseTitle must make of them. The groups follow the
 * parts of the clean-up: choosing a line and stripping markup, dropping lead-ins and labels,
 * removing one pair of wrapping quotes, and cutting to 50 characters. Many rows are near misses
 * that must come through unchanged, which guards against stripping too much. The last test calls
 * stripPreamble directly.
 */
#include "core/title/titlenormaliser.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace Qt::StringLiterals;

namespace {

struct Case
{
    const char *name;
    QString reply;
    QString expected;
};

// n characters: 'a's with a space at each given position.
QString withSpacesAt(qsizetype n, std::initializer_list<qsizetype> spaces)
{
    // Positions count from 0 and must be below n. A space at position p therefore has exactly p
    // characters before it, so cutting there leaves a text of length p.
    QString text(n, u'a');
    for (const qsizetype at : spaces)
        text[at] = u' ';
    return text;
}

void expectAll(const std::initializer_list<Case> &cases)
{
    for (const Case &c : cases) {
        // The row's name is added to a failure message, since the rows share the one EXPECT_EQ
        // below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normaliseTitle(c.reply), c.expected);
    }
}

} // namespace

TEST(NormaliseTitle, LinesAndMarkup)
{
    // A line that cleans to nothing is passed over, so in "first surviving line wins" the blank
    // lines and "***" are skipped and the fourth line is taken. A fence line goes as a whole,
    // language tag included. Emphasis must come off before list markers are looked for, or "**2)
    // Fix Grammar**" would keep its "2)". In "3.5 Sonnet Review" no white space follows "3.", so
    // it is no marker.
    expectAll({
        {"plain reply, surrounding space trimmed", u"  Fix Transcript Grammar \r\n"_s, u"Fix Transcript Grammar"_s},
        {"fence then bold numbered item", u"```\n1. **Fix Transcript Grammar**\n```"_s, u"Fix Transcript Grammar"_s},
        {"fence with language tag is skipped", u"```text\nFix Grammar"_s, u"Fix Grammar"_s},
        {"first surviving line wins", u"\n  \n***\nFix Grammar\nSecond Idea"_s, u"Fix Grammar"_s},
        {"marker inside emphasis", u"**2) Fix Grammar**"_s, u"Fix Grammar"_s},
        {"bullet markers", u"• Fix Grammar"_s, u"Fix Grammar"_s},
        {"star marker", u"* Fix Grammar"_s, u"Fix Grammar"_s},
        {"marker needs white space after it", u"3.5 Sonnet Review"_s, u"3.5 Sonnet Review"_s},
        {"hyphen inside words stays", u"Self-Review Checklist"_s, u"Self-Review Checklist"_s},
        {"underscore emphasis and backticks", u"__Fix__ `Grammar`"_s, u"Fix Grammar"_s},
        {"trailing commas and semicolons", u"Fix Grammar ,;,"_s, u"Fix Grammar"_s},
    });
}

TEST(NormaliseTitle, PreamblesAndLabels)
{
    // Text before the first colon is dropped only if it reads as a lead-in or label; "Note", "SQL"
    // and a bare "Sure" do not. The steps can chain: "Sure! Here it is: Title: Fix Grammar" loses
    // the lead-in and then the label, and "Here is one: 1. Fix Grammar" also loses its list
    // marker.
    expectAll({
        {"title label, any case", u"TiTlE : Fix Grammar"_s, u"Fix Grammar"_s},
        {"sure, here is a title", u"Sure, here is a title: Fix Grammar"_s, u"Fix Grammar"_s},
        {"here's", u"Here's a concise title: Fix Grammar"_s, u"Fix Grammar"_s},
        {"the following", u"The following title fits: Fix Grammar"_s, u"Fix Grammar"_s},
        {"suggested title", u"Suggested Title: Fix Grammar"_s, u"Fix Grammar"_s},
        {"preamble then label", u"Sure! Here it is: Title: Fix Grammar"_s, u"Fix Grammar"_s},
        {"bold label", u"**Title:** Fix Grammar"_s, u"Fix Grammar"_s},
        {"preamble then list marker", u"Here is one: 1. Fix Grammar"_s, u"Fix Grammar"_s},
        {"other words before a colon stay", u"Note: Keep Replies Short"_s, u"Note: Keep Replies Short"_s},
        {"lead-in word must end there", u"Hereford Cattle: Breeds"_s, u"Hereford Cattle: Breeds"_s},
        {"sure alone is no lead-in", u"Sure: Fix Grammar"_s, u"Sure: Fix Grammar"_s},
        {"only the first colon counts", u"SQL: Join Basics: Part Two"_s, u"SQL: Join Basics: Part Two"_s},
    });
}

TEST(NormaliseTitle, WrappingQuotes)
{
    // The two ends need not match in style, but an opening quote must come first and a closing one
    // last. Only the outer pair goes, so single quotes inside double ones remain. A lone quote
    // mark is too short to be a pair and stays.
    expectAll({
        {"straight double", u"\"Fix Grammar\""_s, u"Fix Grammar"_s},
        {"typographic double", u"“Fix Grammar”"_s, u"Fix Grammar"_s},
        {"typographic single", u"‘Fix Grammar’"_s, u"Fix Grammar"_s},
        {"mismatched pair", u"'Fix Grammar”"_s, u"Fix Grammar"_s},
        {"space inside the quotes", u"“ Fix Grammar ”"_s, u"Fix Grammar"_s},
        {"only one layer", u"\"'Fix Grammar'\""_s, u"'Fix Grammar'"_s},
        {"closing quote first", u"”Fix Grammar“"_s, u"”Fix Grammar“"_s},
        {"opening quote only", u"\"Fix Grammar"_s, u"\"Fix Grammar"_s},
        {"inner quotes stay", u"Fix \"Grammar\" Now"_s, u"Fix \"Grammar\" Now"_s},
        {"lone quote", u"\""_s, u"\""_s},
    });
}

TEST(NormaliseTitle, NothingUsableLeft)
{
    // When nothing remains the result is an empty string, not the raw reply, so callers have to
    // check for it.
    expectAll({
        {"empty", QString(), QString()},
        {"blank lines", u" \n\t\n"_s, QString()},
        {"asterisks", u"******"_s, QString()},
        {"backticks", u"``"_s, QString()},
        {"fence lines only", u"```\n```"_s, QString()},
        {"label alone", u"Title:"_s, QString()},
        {"empty quotes", u"“”"_s, QString()},
        {"separators only", u",;"_s, QString()},
    });
}

TEST(NormaliseTitle, LengthLimit)
{
    // Of the spaces at 10, 44 and 52, the last one inside the first 50 characters is at 44, so the
    // title keeps the 44 characters before it.
    const QString sixty44 = withSpacesAt(60, {10, 44, 52});
    const QString emoji = QStringLiteral("😀");
    // Longer text is cut at the last space within the first 50 characters, but only if it is at
    // position 21 or later; at 20 or earlier the cut falls at 50, even inside a word. Position 50
    // is already the 51st character, so with spaces at 30 and 50 the one at 30 counts. Cutting at
    // 44 with another space at 43 leaves 43 characters after trimming. In the last row the
    // asterisks bring the raw text to 54 characters, yet nothing is cut, because cleaning comes
    // first.
    expectAll({
        {"50 characters stay whole", withSpacesAt(50, {5, 45}), withSpacesAt(50, {5, 45})},
        {"cut before the last space within 50", sixty44, sixty44.left(44)},
        {"space at 10 only: cut at 50", withSpacesAt(60, {10}), withSpacesAt(50, {10})},
        {"space at 20 is too early", withSpacesAt(60, {20}), withSpacesAt(50, {20})},
        {"space at 21 is late enough", withSpacesAt(60, {21}), withSpacesAt(21, {})},
        {"space at 50 lies outside the cut", withSpacesAt(60, {30, 50}), withSpacesAt(30, {})},
        {"white space before the cut is dropped", withSpacesAt(60, {43, 44}), withSpacesAt(43, {})},
        // Characters are code points: 51 emoji are 102 UTF-16 units, cut to 50 whole emoji.
        {"emoji count as one character", emoji.repeated(51), emoji.repeated(50)},
        {"limit applies after clean-up", u"**"_s + withSpacesAt(50, {25}) + u"**"_s, withSpacesAt(50, {25})},
    });
}

TEST(StripPreamble, LeavesTextWithoutAColonAlone)
{
    // Without a colon the text is returned as it came, outer spaces included; trimming is part of
    // removing a preamble, as the next line shows.
    EXPECT_EQ(stripPreamble(u" Here is a title "_s), u" Here is a title "_s);
    EXPECT_EQ(stripPreamble(u"Options:  A / B "_s), u"A / B"_s);
}
