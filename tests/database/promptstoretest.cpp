/*
 * Exercises the prompt operations of the store: creating, reading, updating, deleting, counting
 * uses and listing recent prompts. A settable clock gives the tests exact times to compare. The
 * later tests look at the asynchronous side: calls take effect in the order they are made, a
 * database error surfaces where the task is awaited, and closing the store completes the calls
 * already made.
 */
#include "data/database/databaseerrors.h"
#include "storetestsupport.h"
#include "rowids.h"

#include <sqlite3.h>

#include <algorithm>

namespace quillon::test {
namespace {

class PromptStore : public StoreTest
{
};

TEST_F(PromptStore, CreatedPromptReadsBackWithAllTimesTheSameWholeSecond)
{
    // The 750 milliseconds show that times are cut to the whole second: 12:00:07.750 is stored as
    // 12:00:07, not rounded up to 12:00:08.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0, 7, 750));
    clock->set(now);
    const auto folder = await(db->getOrCreateFolder(QStringLiteral("Work")));
    ASSERT_TRUE(folder);

    const qint64 id = await(db->createPrompt(QStringLiteral("Body"), folder->id, QStringLiteral("Title")));

    const QDateTime second(QDate(2026, 3, 1), QTime(12, 0, 7));
    const auto stored = await(db->getPrompt(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored,
              (Prompt{id, QStringLiteral("Title"), QStringLiteral("Body"), second, second, second, 0, folder->id}));
    // QDateTime equality compares points in time, so the comparison above would also accept a UTC
    // value.
    EXPECT_EQ(stored->createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(await(db->getPrompt(id + 1)));
}

TEST_F(PromptStore, UpdateRewritesEveryColumnAndStampsTheUpdateTime)
{
    const qint64 id = await(db->createPrompt(QStringLiteral("Old"), std::nullopt, QStringLiteral("Old title")));
    const auto folder = await(db->getOrCreateFolder(QStringLiteral("Work")));
    clock->advanceSeconds(3600);
    const QDateTime then = clock->now().addDays(-10);

    const Prompt changed{id, QStringLiteral("New title"), QStringLiteral("New"), then, then.addDays(-1),
                         then.addSecs(5), 9, folder->id};
    EXPECT_TRUE(await(db->updatePrompt(changed)));

    // The update time passed in is replaced by the clock's, while the other fields are stored as
    // given.
    EXPECT_EQ(await(db->getPrompt(id)), changed.copyWith(clock->now()));

    Prompt missing = changed;
    missing.id = id + 100;
    // An unknown id answers false and inserts nothing, as the unchanged count confirms.
    EXPECT_FALSE(await(db->updatePrompt(missing)));
    EXPECT_EQ(await(db->getAllPrompts()).size(), 1);
}

TEST_F(PromptStore, DeleteAnswersTheNumberOfRowsDeleted)
{
    const qint64 id = await(db->createPrompt(QStringLiteral("Body"), std::nullopt, QStringLiteral("Title")));

    EXPECT_EQ(await(db->deletePrompt(id)), 1);
    EXPECT_EQ(await(db->deletePrompt(id)), 0);
    EXPECT_FALSE(await(db->getPrompt(id)));
}

TEST_F(PromptStore, IncrementUsageCountsAUseAndMovesOnlyTheLastUse)
{
    const qint64 id = await(db->createPrompt(QStringLiteral("Body"), std::nullopt, QStringLiteral("Title")));
    const Prompt created = *await(db->getPrompt(id));
    clock->advanceSeconds(90);

    await(db->incrementUsage(id));
    await(db->incrementUsage(id));
    await(db->incrementUsage(id + 1)); // unknown: ignored

    // Two uses are counted, and the last use moves 90 seconds on. The empty first argument keeps
    // the update time, so using a prompt is not an edit.
    EXPECT_EQ(await(db->getPrompt(id)), created.copyWith(std::nullopt, clock->now(), 2));
    EXPECT_EQ(await(db->getAllPrompts()).size(), 1);
}

TEST_F(PromptStore, RecentPromptsAreAtMostTheFiveMostRecentlyUsed)
{
    // Three prompts stay below the limit of five, and twenty exceed it.
    for (const int count : {3, 20}) {
        SCOPED_TRACE(count);
        AppDatabase store(m_dir.filePath(QStringLiteral("recent-%1.db").arg(count)), clock);
        for (int i = 0; i < count; ++i) {
            // Steps of a minute keep the times of use distinct, so the expected order has no ties.
            clock->advanceSeconds(60);
            await(store.createPrompt(QString::number(i), std::nullopt, QString::number(i)));
        }
        // Using some older prompts again makes recent use differ from creation order.
        QList<Prompt> all = await(store.getAllPrompts());
        // With twenty prompts this reuses seven, at indexes 0, 3 and so on up to 18, so the five
        // most recent all come from these.
        for (qsizetype i = 0; i < all.size(); i += 3) {
            clock->advanceSeconds(60);
            await(store.incrementUsage(all[i].id));
        }

        all = await(store.getAllPrompts());
        std::sort(all.begin(), all.end(), [](const Prompt &a, const Prompt &b) { return a.lastUsedAt > b.lastUsedAt; });
        EXPECT_EQ(idsOf(await(store.getRecentPrompts())), idsOf(all.mid(0, 5)));
    }
}

TEST_F(PromptStore, OperationsTakeEffectInTheOrderCalledWithoutAwaiting)
{
    // The calls all go out before anything is awaited.
    auto create = db->createPrompt(QStringLiteral("Body"), std::nullopt, QStringLiteral("Title"));
    auto listAfterCreate = db->getAllPrompts();
    // The first prompt in a new database gets id 1, which lets the later calls name it before the
    // creation has been awaited. The last check confirms the id.
    auto use = db->incrementUsage(1);
    auto readAfterUse = db->getPrompt(1);
    auto remove = db->deletePrompt(1);
    auto readAfterDelete = db->getPrompt(1);

    // Awaited in the reverse order of the calls, so the results can only be right if the order of
    // calling decides.
    EXPECT_FALSE(await(std::move(readAfterDelete)));
    EXPECT_EQ(await(std::move(remove)), 1);
    // Still finds the prompt, although the deletion has already been awaited: the read keeps the
    // state of its own turn.
    EXPECT_EQ(await(std::move(readAfterUse))->usageCount, 1);
    await(std::move(use));
    EXPECT_EQ(idsOf(await(std::move(listAfterCreate))), QList<qint64>{1});
    EXPECT_EQ(await(std::move(create)), 1);
}

TEST_F(PromptStore, SqliteFailureReachesTheCallerAndWritesNothing)
{
    // Foreign keys are on: a prompt cannot point at a folder that does not exist.
    auto create = db->createPrompt(QStringLiteral("Body"), 42, QStringLiteral("Title"));
    // The call stands outside the block, so the error has to arrive through the await and not from
    // the call itself.
    try {
        await(std::move(create));
        ADD_FAILURE() << "an unknown folder was accepted";
    } catch (const SqliteError &error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
        // SQLite's extended codes carry the primary code in their low byte, so code() tells which
        // kind of constraint failed and primaryCode() gives the general class.
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_FOREIGNKEY);
        EXPECT_STREQ(error.what(), "FOREIGN KEY constraint failed");
    }
    EXPECT_TRUE(await(db->getAllPrompts()).isEmpty());
}

TEST_F(PromptStore, ClosingFinishesEveryCallAlreadyMade)
{
    std::vector<QCoro::Task<qint64>> pending;
    for (int i = 0; i < 10; ++i)
        pending.push_back(db->createPrompt(QString::number(i), std::nullopt, QString()));
    // Destroys the store while none of the ten tasks has been awaited; the reopened file must hold
    // all ten prompts.
    db.reset();

    db = openStore();
    EXPECT_EQ(await(db->getAllPrompts()).size(), 10);
    // The tasks outlive the store that made them and must still finish, without throwing.
    for (auto &task : pending)
        await(std::move(task));
}

} // namespace
} // namespace quillon::test
