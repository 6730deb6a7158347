/*
 * Checks what the store does with the file it finds at its first query: create the current schema,
 * upgrade an older one, refuse a newer or foreign file, or report damage. Tests shape the file
 * through a raw connection, run a query on the store, which opens the file only then, and look at
 * the result through a raw connection again. Reading the version, journal mode and schema this way
 * shows whether a refused file was left as it was. The Upgrade tests run once for each earlier
 * schema version.
 */
#include "data/database/databaseerrors.h"
#include "storetestsupport.h"

#include <QFile>
#include <QFileInfo>

namespace quillon::test {
namespace {

// Returns entries such as "table prompts", sorted so that two lists can be compared directly. The
// filter leaves out SQLite's own objects, such as the sqlite_sequence table that AUTOINCREMENT
// brings.
QStringList schemaObjects(SqliteConnection &db)
{
    SqliteStatement select =
        db.prepare("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
    QStringList objects;
    while (select.step())
        objects.append(select.text(0));
    return objects;
}

QStringList promptColumns(SqliteConnection &db)
{
    // Ordered by cid, the position in the table, so a comparison also covers the order of the
    // columns.
    SqliteStatement select = db.prepare("SELECT name FROM pragma_table_info('prompts') ORDER BY cid");
    QStringList columns;
    while (select.step())
        columns.append(select.text(0));
    return columns;
}

// In the order schemaObjects returns. A table left over from an upgrade, such as tags or
// categories, makes the comparison fail.
const QStringList kCurrentSchema{
    QStringLiteral("index folders_name_nocase"),
    QStringLiteral("table folders"),
    QStringLiteral("table prompts"),
};

// SQLite puts an added column at the end, so with folder_id last an upgraded table and a new one
// have the same order.
const QStringList kPromptColumns{
    QStringLiteral("id"),           QStringLiteral("title"),        QStringLiteral("content"),
    QStringLiteral("created_at"),   QStringLiteral("updated_at"),   QStringLiteral("last_used_at"),
    QStringLiteral("usage_count"),  QStringLiteral("folder_id"),
};

class Schema : public StoreTest
{
};

TEST_F(Schema, NewDatabaseIsCreatedAtTheFirstQueryInWalMode)
{
    EXPECT_FALSE(QFile::exists(path())); // constructing the store touches nothing

    EXPECT_TRUE(await(db->getAllPrompts()).isEmpty());

    const auto raw = openRaw();
    EXPECT_EQ(raw->queryInt64("PRAGMA user_version"), 4);
    EXPECT_EQ(schemaObjects(*raw), kCurrentSchema);
    EXPECT_EQ(promptColumns(*raw), kPromptColumns);
    // WAL mode is recorded in the file itself, so a separate connection sees it too.
    EXPECT_EQ(raw->queryText("PRAGMA journal_mode"), QStringLiteral("wal"));
}

TEST_F(Schema, NewerDatabaseIsRefusedAndLeftUntouched)
{
    openRaw()->exec("PRAGMA user_version = 5");

    const std::string message = failureOf<SchemaVersionError>(db->getAllFolders());
    EXPECT_NE(message.find("quillon.db has schema version 5"), std::string::npos) << message;

    const auto raw = openRaw();
    EXPECT_EQ(raw->queryInt64("PRAGMA user_version"), 5);
    // "delete" is SQLite's default. The version has to be checked before the switch to WAL,
    // because that switch already changes the file.
    EXPECT_EQ(raw->queryText("PRAGMA journal_mode"), QStringLiteral("delete"));
    EXPECT_TRUE(schemaObjects(*raw).isEmpty());
}

TEST_F(Schema, AnotherProgramsDatabaseIsRefusedAndLeftUntouched)
{
    struct Case
    {
        const char *name;
        const char *setUp;
    };
    // The second case would pass a check of the version number alone, and the third would start an
    // upgrade inside a foreign file. The tables have to be looked at as well.
    const Case cases[] = {
        {"another program's tables", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"},
        {"our version number without our tables",
         "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); PRAGMA user_version = 4"},
        {"an older version number without prompts", "CREATE TABLE tags (id INTEGER PRIMARY KEY); PRAGMA user_version = 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        openRaw()->exec(c.setUp);
        // Taken before the store meets the file, so each case is compared with its own start:
        // version 0 in the first, where none is set, then 4 and 2.
        const QStringList before = schemaObjects(*openRaw());
        const qint64 version = openRaw()->queryInt64("PRAGMA user_version").value_or(-1);
        db = openStore();

        const std::string message = failureOf<ForeignDatabaseError>(db->getAllPrompts());
        EXPECT_NE(message.find("quillon.db is not a Quillon prompt library"), std::string::npos) << message;

        const auto raw = openRaw();
        EXPECT_EQ(raw->queryText("PRAGMA journal_mode"), QStringLiteral("delete"));
        EXPECT_EQ(raw->queryInt64("PRAGMA user_version"), version);
        EXPECT_EQ(schemaObjects(*raw), before);
    }
}

// A library whose header and schema read well but one of whose pages is garbage: found at the
// open, before any query meets it, and moved aside (never changed) for a new library. A library
// that opens well stays where it is.
TEST_F(Schema, ADamagedPageIsFoundAtTheOpenAndTheFileMovedAsideForANewLibrary)
{
    // 40 prompts of 2000 characters make about 80,000 bytes, well over the 40,960 that the size
    // check below asks for.
    for (int i = 0; i < 40; ++i)
        await(db->createPrompt(QString(2000, QLatin1Char('x')), std::nullopt, QStringLiteral("Prompt %1").arg(i)));
    // On a healthy library this call moves nothing and returns nullopt, and the prompts stay
    // readable.
    EXPECT_EQ(await(db->moveDamagedFileAside()), std::nullopt);
    EXPECT_EQ(await(db->getAllPrompts()).size(), 40);
    // Closes the library before its bytes are changed. When the last connection closes, SQLite
    // copies the write-ahead log into the main file, so the prompts are in the file read next.
    db.reset();
    QByteArray damaged;
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        damaged = file.readAll();
        ASSERT_GT(damaged.size(), 10 * 4096);
        // Replaces bytes 20480 to 24575, the sixth block of 4096, and leaves the start of the file
        // with the header alone.
        damaged.replace(5 * 4096, 4096, QByteArray(4096, '\x5a'));
        // readAll left the position at the end, where the write would append a second copy instead
        // of overwriting the first.
        file.seek(0);
        file.write(damaged);
    }

    db = openStore();
    // open() reports the damage in its result, while a query on the same store throws, as checked
    // just below.
    const LibraryAccess access = await(db->open());
    EXPECT_EQ(access.kind, LibraryAccess::Kind::damaged);
    EXPECT_NE(access.reason.indexOf(QStringLiteral("quillon.db failed its integrity check")), -1) << access.reason.toStdString();
    failureOf<SqliteError>(db->getAllFolders());

    const std::optional<QString> aside = await(db->moveDamagedFileAside());
    ASSERT_TRUE(aside);
    EXPECT_EQ(QFileInfo(*aside).absolutePath(), QFileInfo(path()).absolutePath());
    QFile kept(*aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The file put aside is byte for byte the damaged one, so nothing tried to repair it on the
    // way.
    EXPECT_EQ(kept.readAll(), damaged);
    // The same store object carries on at the old path with a new, empty library, without being
    // made again.
    EXPECT_TRUE(await(db->getAllPrompts()).isEmpty());
    EXPECT_EQ(await(db->open()).kind, LibraryAccess::Kind::writable);
}

// Earlier schemas as they were: prompts without a folder, tags from version 1 on, and the
// categories that came before them until version 3.
void createOldDatabase(SqliteConnection &db, int version, bool withTags)
{
    db.exec("CREATE TABLE prompts (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
            "content TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
            "last_used_at INTEGER NOT NULL, usage_count INTEGER NOT NULL DEFAULT 0)");
    // Versions 1 and 2 still have the category tables, and version 3 does not.
    if (version < 3) {
        db.exec("CREATE TABLE categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL);"
                "CREATE TABLE prompt_categories (prompt_id INTEGER NOT NULL REFERENCES prompts (id), "
                "category_id INTEGER NOT NULL REFERENCES categories (id), PRIMARY KEY (prompt_id, category_id));"
                "INSERT INTO categories (name) VALUES ('General');");
    }
    if (withTags) {
        db.exec("CREATE TABLE tags (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL);"
                "CREATE TABLE prompt_tags (prompt_id INTEGER NOT NULL REFERENCES prompts (id) ON DELETE CASCADE, "
                "tag_id INTEGER NOT NULL REFERENCES tags (id) ON DELETE CASCADE, PRIMARY KEY (prompt_id, tag_id))");
    }
    // Prompts 1 to 6 share fixed times and have a usage count of ten times their id, so a test can
    // tell whether a row came through the upgrade intact.
    for (int id = 1; id <= 6; ++id) {
        db.prepare("INSERT INTO prompts VALUES (?, ?, 'content', 1700000000, 1700000100, 1700000200, ?)")
            .bind(1, qint64(id))
            .bind(2, QStringLiteral("Prompt %1").arg(id))
            .bind(3, qint64(id * 10))
            .run();
    }
    // Links a prompt to a category, so the upgrade has to remove tables that hold rows referring
    // to each other.
    if (version < 3)
        db.exec("INSERT INTO prompt_categories VALUES (1, 1)");
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8().constData());
}

// The parameter is the schema version that the old file carries.
class Upgrade : public StoreTest, public ::testing::WithParamInterface<int>
{
protected:
    // Set before the first query, because the upgrade runs then and gives the new folders the
    // clock's time.
    void SetUp() override { clock->set(QDateTime(QDate(2026, 4, 2), QTime(9, 30))); }

    std::optional<qint64> folderOf(qint64 promptId)
    {
        const auto prompt = await(db->getPrompt(promptId));
        // ASSERT works only in functions that return void, so a missing prompt is reported here
        // and the next line guards the access.
        EXPECT_TRUE(prompt);
        return prompt ? prompt->folderId : std::nullopt;
    }
};

TEST_P(Upgrade, TagsBecomeFoldersAndEachPromptLandsInItsAlphabeticallyFirstTag)
{
    {
        const auto raw = openRaw();
        createOldDatabase(*raw, GetParam(), true);
        // Tags 1 and 2 are one name once trimmed and compared without case, and tag 3 is empty, so
        // six tags give four folders. Prompt 1 has zeta (4) and Alpha (5) and goes to Alpha, which
        // shows that the name decides and not the lower id. The link from prompt 5 to 99 names no
        // tag and must not get in the way of Code.
        raw->exec("INSERT INTO tags (id, name) VALUES (1, '  Writing  '), (2, 'writing'), (3, ''), "
                  "(4, 'zeta'), (5, 'Alpha'), (6, 'Code');"
                  "INSERT INTO prompt_tags VALUES (1, 4), (1, 5), (2, 2), (2, 1), (3, 3), (5, 99), (5, 6), (6, 4)");
    }

    // This first query opens the file and so runs the upgrade.
    const QList<Folder> folders = await(db->getAllFolders());

    QHash<QString, qint64> folderIds;
    QStringList names;
    for (const Folder &folder : folders) {
        folderIds.insert(folder.name, folder.id);
        names.append(folder.name);
        EXPECT_EQ(folder.createdAt, clock->now());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Code"), QStringLiteral("Writing"),
                                  QStringLiteral("zeta")}));
    EXPECT_EQ(folderOf(1), folderIds.value(QStringLiteral("Alpha")));   // zeta and Alpha
    EXPECT_EQ(folderOf(2), folderIds.value(QStringLiteral("Writing"))); // writing and "  Writing  "
    EXPECT_EQ(folderOf(3), std::nullopt);                               // only the empty tag
    EXPECT_EQ(folderOf(4), std::nullopt);                               // no tags
    EXPECT_EQ(folderOf(5), folderIds.value(QStringLiteral("Code")));    // and a link to no tag
    EXPECT_EQ(folderOf(6), folderIds.value(QStringLiteral("zeta")));

    // The rest of each row came through unchanged.
    const Prompt first = *await(db->getPrompt(1));
    EXPECT_EQ(first.title, QStringLiteral("Prompt 1"));
    EXPECT_EQ(first.usageCount, 10);
    EXPECT_EQ(first.lastUsedAt, QDateTime::fromSecsSinceEpoch(1700000200));

    const auto raw = openRaw();
    EXPECT_EQ(raw->queryInt64("PRAGMA user_version"), 4);
    // Equality with the current schema also shows that the tag, link and category tables are gone.
    EXPECT_EQ(schemaObjects(*raw), kCurrentSchema);
    // The unique index came with the upgrade.
    EXPECT_EQ(await(db->getOrCreateFolder(QStringLiteral("WRITING")))->id, folderIds.value(QStringLiteral("Writing")));
}

TEST_P(Upgrade, WithoutTagsOnlyFoldersAndTheFolderColumnAreAdded)
{
    // The version number does not promise that the tag tables exist, so the upgrade has to manage
    // without them.
    createOldDatabase(*openRaw(), GetParam(), false);

    const QList<Prompt> prompts = await(db->getAllPrompts());
    ASSERT_EQ(prompts.size(), 6);
    for (const Prompt &prompt : prompts)
        EXPECT_EQ(prompt.folderId, std::nullopt);
    EXPECT_TRUE(await(db->getAllFolders()).isEmpty());

    const auto raw = openRaw();
    EXPECT_EQ(raw->queryInt64("PRAGMA user_version"), 4);
    EXPECT_EQ(schemaObjects(*raw), kCurrentSchema);
    EXPECT_EQ(promptColumns(*raw), kPromptColumns);
}

TEST_P(Upgrade, TagsWithoutLinksBecomeFoldersWithNoPromptInThem)
{
    {
        const auto raw = openRaw();
        createOldDatabase(*raw, GetParam(), true);
        // Only the link table goes. The upgrade must still turn the tag into a folder without
        // reading links that are not there.
        raw->exec("DROP TABLE prompt_tags; INSERT INTO tags (name) VALUES ('Ideas')");
    }

    EXPECT_EQ(await(db->getAllFolders()).size(), 1);
    // A folder without prompts has no entry in the counts, not an entry of 0.
    EXPECT_TRUE(await(db->getPromptCountsByFolder()).isEmpty());
    EXPECT_EQ(schemaObjects(*openRaw()), kCurrentSchema);
}

TEST_P(Upgrade, AFailedUpgradeChangesNothingAndFailsTheOpen)
{
    {
        const auto raw = openRaw();
        createOldDatabase(*raw, GetParam(), true);
        raw->exec("INSERT INTO tags (name) VALUES ('Ideas'); INSERT INTO prompt_tags VALUES (1, 1);"
                  // A folders table that should not be there yet makes the upgrade fail midway.
                  "CREATE TABLE folders (id INTEGER PRIMARY KEY)");
    }
    // Includes the planted folders table, which must still be there after the failure.
    const auto before = schemaObjects(*openRaw());

    const std::string message = failureOf<SqliteError>(db->getAllPrompts());
    // The message has to name folders, which ties the failure to the planted table and not to some
    // other error.
    EXPECT_NE(message.find("folders"), std::string::npos) << message;

    const auto raw = openRaw();
    // The upgrade is all or nothing: after the failure the version, the tables and the columns of
    // prompts are those of the old file, so it can still be read as that version.
    EXPECT_EQ(raw->queryInt64("PRAGMA user_version"), GetParam());
    EXPECT_EQ(schemaObjects(*raw), before);
    EXPECT_FALSE(promptColumns(*raw).contains(QStringLiteral("folder_id")));
    // The link row is still there, so no tag data was lost.
    EXPECT_EQ(raw->queryInt64("SELECT COUNT(*) FROM prompt_tags"), 1);
}

INSTANTIATE_TEST_SUITE_P(FromEachEarlierVersion, Upgrade, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &version) {
                             // Makes test names end in Version1 to Version3 instead of a bare
                             // index. GoogleTest accepts only letters, digits and underscores in
                             // this part.
                             return "Version" + std::to_string(version.param);
                         });

} // namespace
} // namespace quillon::test
