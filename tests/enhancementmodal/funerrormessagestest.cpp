/*
 * Checks that the message picker skips a draw equal to the last one it returned, with scripted and
 * with default draws, and that the list keeps its order.
 */
#include "presentation/enhancement/funerrormessages.h"

#include <gtest/gtest.h>

#include <QList>

using namespace quillon;

TEST(FunErrorMessagesTest, NeverReturnsTheSameMessageTwiceInARow)
{
    // Traced: 3 is taken; 3, 3 are skipped for 6; 6 is skipped for 0; 0, 0 are skipped for 3. Nine
    // draws give four messages and leave the list empty.
    QList<int> draws{3, 3, 3, 6, 6, 0, 0, 0, 3};
    FunErrorMessages picker([&](int bound) {
        EXPECT_EQ(bound, 7);
        return draws.takeFirst();
    });
    const auto &all = FunErrorMessages::all();
    EXPECT_EQ(picker.getNext(), all[3]);
    EXPECT_EQ(picker.getNext(), all[6]);
    EXPECT_EQ(picker.getNext(), all[0]);
    EXPECT_EQ(picker.getNext(), all[3]);
    EXPECT_TRUE(draws.isEmpty());
}

TEST(FunErrorMessagesTest, TheDefaultSourceNeverRepeatsEither)
{
    FunErrorMessages picker;
    FunErrorMessage previous = picker.getNext();
    // Independent picks among seven would repeat about once in seven, so 200 rounds would expose a
    // missing check.
    for (int i = 0; i < 200; ++i) {
        FunErrorMessage next = picker.getNext();
        ASSERT_NE(next, previous);
        previous = next;
    }
}

TEST(FunErrorMessagesTest, HoldsTheSevenMessagesInOrder)
{
    const auto &all = FunErrorMessages::all();
    EXPECT_EQ(all[0], (FunErrorMessage{QStringLiteral(u"\U0001F999"), "The llama wandered off",
                                       "Your model took a detour through the field. Give it another nudge!"}));
    EXPECT_EQ(all[4].emoji, QStringLiteral(u"\u2615"));
    EXPECT_EQ(all[6], (FunErrorMessage{QStringLiteral(u"\u26A1"), "Too much awesomeness",
                                       "Your prompt was so good it melted a few tokens. Let's try again!"}));
}
