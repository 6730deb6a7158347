/*
 * Checks that the store's watches deliver a first value, deliver again after writes, and stop when
 * they should. A watch hands its results to a Deliveries object, and the test waits there for the
 * state it expects while it writes through the same store. Several writes may be covered by one
 * delivery, so the tests wait for the content of the latest one and not for one delivery per
 * write. The objects that callbacks refer to are declared before the watch, so the watch is
 * destroyed first.
 */
#include "data/database/databaseerrors.h"
#include "storetestsupport.h"
#include "rowids.h"

#include <QThread>

namespace quillon::test {
namespace {

class StoreWatch : public StoreTest
{
};

TEST_F(StoreWatch, AllPromptsArriveMostRecentlyUsedFirstNowAndAfterEachWrite)
{
    QObject context;
    Deliveries<QList<Prompt>> prompts;
    Qt::HANDLE deliveredOn = nullptr;
    const DatabaseWatch watch = db->watchAllPrompts(&context, [&](const QList<Prompt> &value) {
        deliveredOn = QThread::currentThreadId();
        // callback() makes a new function object on each delivery, but they all append to the same
        // list.
        prompts.callback()(value);
    });
    // Nothing has been written yet, so this delivery comes from registering the watch alone.
    ASSERT_TRUE(prompts.waitForCount(1));
    EXPECT_TRUE(prompts.last().isEmpty());
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());

    QList<qint64> ids;
    for (int i = 0; i < 3; ++i) {
        clock->advanceSeconds(10);
        ids.append(await(db->createPrompt(QString::number(i), std::nullopt, QString())));
    }
    clock->advanceSeconds(10);
    await(db->incrementUsage(ids[1]));

    // The prompts were made at 10, 20 and 30 seconds, and using ids[1] at 40 moves it to the
    // front: 40, 30, 10.
    const QList<qint64> byLastUse{ids[1], ids[2], ids[0]};
    EXPECT_TRUE(prompts.waitUntil([&](const QList<Prompt> &value) { return idsOf(value) == byLastUse; }));
    EXPECT_EQ(idsOf(await(db->getAllPrompts())), ids); // storage order
}

TEST_F(StoreWatch, TheRecentPromptsArriveAfterEachWriteFiveAtMost)
{
    QObject context;
    Deliveries<QList<Prompt>> recent;
    const DatabaseWatch watch = db->watchRecentPrompts(&context, recent.callback());
    QList<qint64> ids;
    for (int i = 0; i < 7; ++i) {
        clock->advanceSeconds(10);
        ids.append(await(db->createPrompt(QString::number(i), std::nullopt, QString())));
    }
    clock->advanceSeconds(10);
    await(db->incrementUsage(ids[0]));

    // Seven prompts are made at 10 to 70 seconds and ids[0] is used at 80. With five places,
    // ids[1] and ids[2] fall out.
    const QList<qint64> expected{ids[0], ids[6], ids[5], ids[4], ids[3]};
    EXPECT_TRUE(recent.waitUntil([&](const QList<Prompt> &value) { return idsOf(value) == expected; }));
    EXPECT_EQ(idsOf(await(db->getRecentPrompts())), expected);
}

TEST_F(StoreWatch, ABurstOfWritesIsNeverLeftUnseen)
{
    QObject context;
    Deliveries<QList<Prompt>> prompts;
    const DatabaseWatch watch = db->watchAllPrompts(&context, prompts.callback());

    // The tasks are collected first and awaited afterwards, so the writes overlap instead of each
    // waiting for the one before.
    std::vector<QCoro::Task<qint64>> writes;
    for (int i = 0; i < 40; ++i)
        writes.push_back(db->createPrompt(QString::number(i), std::nullopt, QString()));
    for (auto &write : writes)
        await(std::move(write));

    EXPECT_TRUE(prompts.waitUntil([](const QList<Prompt> &value) { return value.size() == 40; }));
    // Prompts are only added here, so a shrinking list would mean an older result arrived after a
    // newer one. Sizes 0, 12, 40 pass; 0, 12, 7 do not.
    for (qsizetype i = 1; i < prompts.values().size(); ++i)
        EXPECT_GE(prompts.values()[i].size(), prompts.values()[i - 1].size());
}

TEST_F(StoreWatch, EachWatchFollowsTheTablesItReads)
{
    QObject context;
    Deliveries<QList<Folder>> folders;
    Deliveries<QList<Prompt>> unfiled;
    const DatabaseWatch folderWatch = db->watchAllFolders(&context, folders.callback());
    // Called without a folder, this watches the prompts that are in none.
    const DatabaseWatch unfiledWatch = db->watchPromptsInFolder(&context, unfiled.callback());
    ASSERT_TRUE(folders.waitForCount(1));
    ASSERT_TRUE(unfiled.waitForCount(1));

    const auto drafts = await(db->getOrCreateFolder(QStringLiteral("drafts")));
    EXPECT_TRUE(folders.waitUntil([](const QList<Folder> &value) { return value.size() == 1; }));

    const qint64 loose = await(db->createPrompt(QStringLiteral("loose"), std::nullopt, QString()));
    const qint64 filed = await(db->createPrompt(QStringLiteral("filed"), drafts->id, QString()));
    // The prompt in drafts must not show up here, although it was written to the same table.
    EXPECT_TRUE(unfiled.waitUntil([&](const QList<Prompt> &value) { return idsOf(value) == QList<qint64>{loose}; }));

    await(db->renameFolder(drafts->id, QStringLiteral("Drafts")));
    EXPECT_TRUE(folders.waitUntil(
        [](const QList<Folder> &value) { return value.size() == 1 && value[0].name == QStringLiteral("Drafts"); }));

    // The foreign key unfiles the folder's prompt: a change to prompts the watch must see.
    clock->advanceSeconds(5);
    // Both prompts were created at the same clock time. Using one five seconds later gives the
    // expected order, loose before filed, without resting on a tie.
    await(db->incrementUsage(loose));
    await(db->deleteFolder(drafts->id));
    EXPECT_TRUE(folders.waitUntil([](const QList<Folder> &value) { return value.isEmpty(); }));
    EXPECT_TRUE(unfiled.waitUntil(
        [&](const QList<Prompt> &value) { return idsOf(value) == QList<qint64>{loose, filed}; }));
}

TEST_F(StoreWatch, NothingIsDeliveredAfterTheHandleOrTheContextIsGone)
{
    QObject context;
    auto doomedContext = std::make_unique<QObject>();
    Deliveries<QList<Prompt>> dropped;
    Deliveries<QList<Prompt>> orphaned;
    Deliveries<QList<Prompt>> barrier;
    DatabaseWatch droppedWatch = db->watchAllPrompts(&context, dropped.callback());
    // This handle stays alive, so only the loss of its context can end the watch; the other watch
    // loses its handle and keeps its context.
    const DatabaseWatch orphanedWatch = db->watchAllPrompts(doomedContext.get(), orphaned.callback());
    ASSERT_TRUE(dropped.waitForCount(1));
    ASSERT_TRUE(orphaned.waitForCount(1));

    droppedWatch.reset();
    doomedContext.reset();
    // Registered last, so its delivery after the write comes after any the others would get.
    const DatabaseWatch barrierWatch = db->watchAllPrompts(&context, barrier.callback());
    await(db->createPrompt(QStringLiteral("Body"), std::nullopt, QString()));

    EXPECT_TRUE(barrier.waitUntil([](const QList<Prompt> &value) { return value.size() == 1; }));
    // The one delivery is the initial value from before the reset. The barrier has already seen
    // the write, so a second one would have arrived by now.
    EXPECT_EQ(dropped.values().size(), 1);
    EXPECT_EQ(orphaned.values().size(), 1);
    EXPECT_FALSE(droppedWatch.isActive());
}

TEST_F(StoreWatch, AFileThatCannotBeOpenedIsReportedToTheWatch)
{
    // Has to happen before the watch is registered, as that is what makes the store open the file.
    openRaw()->exec("PRAGMA user_version = 5");

    QObject context;
    std::exception_ptr failure;
    const DatabaseWatch watch = db->watchAllFolders(
        &context, [](const QList<Folder> &) { ADD_FAILURE() << "delivered a value"; },
        [&](std::exception_ptr error) { failure = std::move(error); });

    // Must be an ASSERT: rethrowing a null exception_ptr below is undefined behaviour.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure != nullptr; }, 10000));
    EXPECT_THROW(std::rethrow_exception(failure), SchemaVersionError);
}

} // namespace
} // namespace quillon::test
