/*
 * Feeds a Utf8Assembler byte strings cut at chosen places and compares what each push and the
 * closing finish return with an expected list. A character cut by a piece boundary must come out
 * whole with the piece that completes it.
 */
#include "core/inference/utf8assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

struct SplitText
{
    const char *name;
    std::vector<std::string> pieces;
    // One entry for each push, then one for finish: the pieces "ab" and "c" need three entries,
    // the last empty because nothing was held back.
    std::vector<QString> expected;
};

void PrintTo(const SplitText &c, std::ostream *os)
{
    *os << c.name;
}

class Utf8AssemblerTest : public ::testing::TestWithParam<SplitText>
{
};

TEST_P(Utf8AssemblerTest, HandsOnOnlyWholeCharacters)
{
    Utf8Assembler assembler;
    std::vector<QString> handedOn;
    for (const std::string &piece : GetParam().pieces)
        handedOn.push_back(assembler.push(piece));
    // Flushes the bytes still held: after "x\xE2\x80" the push gives "x" and finish gives two
    // U+FFFD, one for each held byte.
    handedOn.push_back(assembler.finish());
    EXPECT_EQ(handedOn, GetParam().expected);
}

// "é" is C3 A9, "—" is E2 80 94, "🙂" is F0 9F 99 82.
INSTANTIATE_TEST_SUITE_P(
    Pieces, Utf8AssemblerTest,
    ::testing::Values(
        SplitText{"AsciiPassesStraightThrough", {"ab", "c"}, {u"ab"_qs, u"c"_qs, {}}},
        SplitText{"TwoByteCharacterSplitInTheMiddle", {"caf\xC3", "\xA9!"}, {u"caf"_qs, u"\u00e9!"_qs, {}}},
        SplitText{"ThreeByteDashOverThreePieces", {"a\xE2", "\x80", "\x94z"}, {u"a"_qs, {}, u"\u2014z"_qs, {}}},
        SplitText{"FourByteEmojiAfterWholeText", {"ok \xF0\x9F", "\x99\x82"}, {u"ok "_qs, u"\U0001F642"_qs, {}}},
        SplitText{"UnfinishedCharacterAtTheEndIsReplaced", {"x\xE2\x80"}, {u"x"_qs, u"\ufffd\ufffd"_qs}},
        SplitText{"StrayContinuationByteIsReplacedNotHeld", {"a\x80", "b"}, {u"a\ufffd"_qs, u"b"_qs, {}}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace quillon
