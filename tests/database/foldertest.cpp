/*
 * Exercises the folder operations of the store through its asynchronous calls, awaiting the
 * results on a database supplied by the StoreTest fixture. Folder names are trimmed and matched
 * without regard to letter case, and the tests follow that rule through creation, lookup and
 * renaming. Renaming onto a name that another folder holds merges the two, and deleting a folder
 * leaves its prompts unfiled. The remaining tests cover the length limit, the sort order and the
 * prompt counts.
 */
#include "data/database/databaseerrors.h"
#include "storetestsupport.h"

namespace quillon::test {
namespace {

class FolderStore : public StoreTest
{
};

// Keeps the order of the given list, so callers can check sorting as well as content.
QStringList namesOf(const QList<Folder> &folders)
{
    QStringList names;
    for (const Folder &folder : folders)
        names.append(folder.name);
    return names;
}

TEST_F(FolderStore, GetOrCreateFindsAnExistingNameRegardlessOfCaseAndBlanks)
{
    const auto writing = await(db->getOrCreateFolder(QStringLiteral("  Writing ")));
    ASSERT_TRUE(writing);
    // The stored name has lost its blanks but kept its letter case. The clock has not been moved
    // since the call, so it still gives the creation time.
    EXPECT_EQ(*writing, (Folder{writing->id, QStringLiteral("Writing"), clock->now()}));

    struct Case
    {
        const char *name;
        std::optional<QString> expectedName; // std::nullopt: no folder
        bool isWriting;
    };
    // The order of the rows matters: " Ideas " creates the second folder and "ideas" must then
    // find it, with the spelling it was created with.
    const Case cases[] = {
        {"writing", QStringLiteral("Writing"), true},
        {"\tWRITING  ", QStringLiteral("Writing"), true},
        {"", std::nullopt, false},
        {"   ", std::nullopt, false},
        {" Ideas ", QStringLiteral("Ideas"), false},
        {"ideas", QStringLiteral("Ideas"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = await(db->getOrCreateFolder(QString::fromUtf8(c.name)));
        EXPECT_EQ(folder.has_value(), c.expectedName.has_value());
        if (folder && c.expectedName) {
            EXPECT_EQ(folder->name, *c.expectedName);
            EXPECT_EQ(folder->id == writing->id, c.isWriting);
        }
    }
    // Seven calls in all have left two folders; the blank names created none.
    EXPECT_EQ(namesOf(await(db->getAllFolders())), (QStringList{QStringLiteral("Ideas"), QStringLiteral("Writing")}));
}

TEST_F(FolderStore, ConcurrentCreationOfOneNameMakesOneFolder)
{
    // Both calls are made before either is awaited, so the second cannot rely on the caller having
    // seen the first one's result.
    auto first = db->getOrCreateFolder(QStringLiteral("Ideas"));
    auto second = db->getOrCreateFolder(QStringLiteral("IDEAS"));

    // Awaiting in either order must give the same folder, with the spelling and id of whichever
    // call created it.
    EXPECT_EQ(await(std::move(second)), await(std::move(first)));
    EXPECT_EQ(await(db->getAllFolders()).size(), 1);
}

TEST_F(FolderStore, NamesAreLimitedTo100Utf16CodeUnitsAfterTrimming)
{
    const QString emoji = QStringLiteral("\U0001F4DD"); // two UTF-16 code units
    const QString tooLong = QStringLiteral("Must at most be 100 characters long.");
    struct Case
    {
        QString name;
        std::string error; // empty: accepted
    };
    // The padded name is 104 units long but 100 once trimmed, so it passes. Fifty emoji make
    // exactly 100 units, and one more letter makes 101, which is refused.
    const Case cases[] = {
        {QString(100, QLatin1Char('a')), {}},
        {QStringLiteral("  ") + QString(100, QLatin1Char('b')) + QStringLiteral("  "), {}},
        {emoji.repeated(50), {}},
        {QString(101, QLatin1Char('c')), tooLong.toStdString()},
        {emoji.repeated(50) + QLatin1Char('d'), tooLong.toStdString()},
    };
    // Serves as the target of the refused renames, which must leave its name as it was.
    const auto other = await(db->getOrCreateFolder(QStringLiteral("Other")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const qsizetype before = await(db->getAllFolders()).size();
        if (c.error.empty()) {
            const auto created = await(db->getOrCreateFolder(c.name));
            ASSERT_TRUE(created);
            EXPECT_EQ(created->name, c.name.trimmed());
            // The extra blank makes the raw name longer than 100 units, so renaming too has to
            // trim before it measures. The trimmed name is the folder's own, which must not count
            // as a clash.
            await(db->renameFolder(created->id, c.name + QLatin1Char(' ')));
            EXPECT_EQ(await(db->getFolder(created->id))->name, c.name.trimmed());
        } else {
            EXPECT_EQ(failureOf<InvalidDataError>(db->getOrCreateFolder(c.name)), c.error);
            EXPECT_EQ(failureOf<InvalidDataError>(db->renameFolder(other->id, c.name)), c.error);
            // A refused name must fail before anything is written: no new folder, and no change to
            // the existing one.
            EXPECT_EQ(await(db->getAllFolders()).size(), before);
            EXPECT_EQ(await(db->getFolder(other->id))->name, QStringLiteral("Other"));
        }
    }
}

TEST_F(FolderStore, RenameInOtherLetterCaseKeepsTheFolderAndItsPrompts)
{
    const auto folder = await(db->getOrCreateFolder(QStringLiteral("writing")));
    const qint64 prompt = await(db->createPrompt(QStringLiteral("Body"), folder->id, QString()));

    // Matching without regard to case finds this very folder under the new name. Treating that as
    // a merge would remove the folder, so the id, the creation time and the prompt's link are
    // checked afterwards.
    await(db->renameFolder(folder->id, QStringLiteral(" Writing ")));
    EXPECT_EQ(await(db->getFolder(folder->id)), (Folder{folder->id, QStringLiteral("Writing"), folder->createdAt}));

    await(db->renameFolder(folder->id, QStringLiteral("Drafts")));
    await(db->renameFolder(folder->id, QStringLiteral("   "))); // blank: nothing happens
    EXPECT_EQ(await(db->getFolder(folder->id))->name, QStringLiteral("Drafts"));
    EXPECT_EQ(await(db->getPrompt(prompt))->folderId, folder->id);
}

TEST_F(FolderStore, RenameOntoAnotherFoldersNameMergesIntoThatFolder)
{
    const auto source = await(db->getOrCreateFolder(QStringLiteral("Notes")));
    const auto target = await(db->getOrCreateFolder(QStringLiteral("Ideas")));
    // The bystander folder and the unfiled prompt show that a merge moves the prompts of the
    // source folder and no others.
    const auto bystander = await(db->getOrCreateFolder(QStringLiteral("Other")));
    const qint64 moved1 = await(db->createPrompt(QStringLiteral("1"), source->id, QString()));
    const qint64 moved2 = await(db->createPrompt(QStringLiteral("2"), source->id, QString()));
    const qint64 stays = await(db->createPrompt(QStringLiteral("3"), bystander->id, QString()));
    const qint64 unfiled = await(db->createPrompt(QStringLiteral("4"), std::nullopt, QString()));

    // Matches "Ideas" despite the capitals, so the source disappears and its two prompts go to the
    // target. The target's own name and creation time stay as they were.
    await(db->renameFolder(source->id, QStringLiteral("IDEAS")));

    EXPECT_FALSE(await(db->getFolder(source->id)));
    EXPECT_EQ(await(db->getFolder(target->id)), target); // keeps its spelling
    EXPECT_EQ(await(db->getPrompt(moved1))->folderId, target->id);
    EXPECT_EQ(await(db->getPrompt(moved2))->folderId, target->id);
    EXPECT_EQ(await(db->getPrompt(stays))->folderId, bystander->id);
    EXPECT_EQ(await(db->getPrompt(unfiled))->folderId, std::nullopt);
}

TEST_F(FolderStore, DeletingAFolderKeepsItsPromptsWithoutAFolder)
{
    const auto folder = await(db->getOrCreateFolder(QStringLiteral("Drafts")));
    const qint64 prompt = await(db->createPrompt(QStringLiteral("Body"), folder->id, QString()));

    EXPECT_EQ(await(db->deleteFolder(folder->id)), 1);
    // Deleting a folder that is already gone is no error; it answers zero rows.
    EXPECT_EQ(await(db->deleteFolder(folder->id)), 0);

    EXPECT_FALSE(await(db->getFolder(folder->id)));
    const auto kept = await(db->getPrompt(prompt));
    ASSERT_TRUE(kept);
    // The prompt survives with its folder link cleared, so it does not point at a row that no
    // longer exists.
    EXPECT_EQ(kept->folderId, std::nullopt);
}

TEST_F(FolderStore, FoldersSortInBinaryOrderSoUpperCaseComesFirst)
{
    for (const char *name : {"alpha", "beta", "Zeta", "Alpine"})
        await(db->getOrCreateFolder(QString::fromUtf8(name)));

    // Upper-case letters have lower codes than lower-case ones, so "Zeta" comes before "alpha". An
    // order that ignored case would give alpha, Alpine, beta, Zeta.
    const QStringList expected{QStringLiteral("Alpine"), QStringLiteral("Zeta"), QStringLiteral("alpha"),
                               QStringLiteral("beta")};
    EXPECT_EQ(namesOf(await(db->getAllFolders())), expected);
}

TEST_F(FolderStore, LookupByNameIgnoresCaseAndSurroundingBlanks)
{
    const auto folder = await(db->getOrCreateFolder(QStringLiteral("Writing")));

    EXPECT_EQ(await(db->getFolderByName(QStringLiteral(" wRITING\n"))), folder);
    // The whole name has to match; a longer name that starts with an existing one finds nothing.
    EXPECT_FALSE(await(db->getFolderByName(QStringLiteral("Writings"))));
    EXPECT_EQ(await(db->getFolder(folder->id)), folder);
    EXPECT_FALSE(await(db->getFolder(folder->id + 1)));
}

TEST_F(FolderStore, CountsByFolderCoverOnlyFoldersWithPrompts)
{
    const auto full = await(db->getOrCreateFolder(QStringLiteral("Full")));
    const auto single = await(db->getOrCreateFolder(QStringLiteral("Single")));
    await(db->getOrCreateFolder(QStringLiteral("Empty")));
    for (int i = 0; i < 3; ++i)
        await(db->createPrompt(QString::number(i), full->id, QString()));
    await(db->createPrompt(QStringLiteral("s"), single->id, QString()));
    await(db->createPrompt(QStringLiteral("u"), std::nullopt, QString()));

    // A folder without prompts has no entry rather than a zero, so a caller must read a missing
    // key as no prompts. The unfiled prompt is counted nowhere.
    const QHash<qint64, int> expected{{full->id, 3}, {single->id, 1}};
    EXPECT_EQ(await(db->getPromptCountsByFolder()), expected);
}

} // namespace
} // namespace quillon::test
