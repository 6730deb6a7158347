#include "data/database/schema.h"

#include "core/library/folder.h"
#include "core/utils/clock.h"
#include "data/database/databaseerrors.h"
#include "data/database/sqliteconnection.h"

#include <QDebug>
#include <QHash>
#include <QList>

#include <algorithm>

#include <sqlite3.h>

namespace quillon {

namespace {

constexpr const char *kCreateFolders =
    "CREATE TABLE folders ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "name TEXT NOT NULL, "
    "created_at INTEGER NOT NULL)";

constexpr const char *kCreatePrompts =
    "CREATE TABLE prompts ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "title TEXT NOT NULL, "
    "content TEXT NOT NULL, "
    "created_at INTEGER NOT NULL, "
    "updated_at INTEGER NOT NULL, "
    "last_used_at INTEGER NOT NULL, "
    "usage_count INTEGER NOT NULL DEFAULT 0, "
    "folder_id INTEGER NULL REFERENCES folders (id) ON DELETE SET NULL)";

constexpr const char *kCreateFolderNameIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS folders_name_nocase ON folders (name COLLATE NOCASE)";

constexpr const char *kAddPromptFolder =
    "ALTER TABLE prompts ADD COLUMN folder_id INTEGER NULL REFERENCES folders (id) ON DELETE SET NULL";

constexpr const char *kSetVersion = "PRAGMA user_version = 4";
static_assert(kSchemaVersion == 4, "kSetVersion must name the current schema version");


// Earlier versions filed prompts under any number of tags; a prompt now lives in at most one
// folder. Each distinct tag name (ignoring letter case) becomes a folder, and a prompt moves into
// the folder of its alphabetically first tag.
void migrateTagsToFolders(SqliteConnection &db, const Clock &clock)
{
    const qint64 createdAt = clock.now().toSecsSinceEpoch();

    QList<std::pair<qint64, QString>> tags;
    {
        SqliteStatement select = db.prepare("SELECT id, name FROM tags");
        while (select.step())
            tags.append({select.int64(0), select.text(1)});
    }
    QHash<qint64, QString> tagNames;
    for (const auto &[id, name] : tags)
        tagNames.insert(id, name);

    // Tag names were never limited, but folder names are: an over-long tag is cut short rather
    // than failing the upgrade, which would lock the user out of their library.
    QHash<QString, qint64> folderIdByLowerName;
    for (const auto &[id, rawName] : tags) {
        const QString name = fittedFolderName(rawName);
        const QString key = name.toLower();
        if (name.isEmpty() || folderIdByLowerName.contains(key))
            continue;
        SqliteStatement insert = db.prepare("INSERT INTO folders (name, created_at) VALUES (?, ?)");
        insert.bind(1, name).bind(2, createdAt).run();
        folderIdByLowerName.insert(key, db.lastInsertRowId());
    }

    if (!db.tableExists(QStringLiteral("prompt_tags")))
        return;

    QList<qint64> promptOrder;
    QHash<qint64, QStringList> promptTagNames;
    {
        SqliteStatement select = db.prepare("SELECT prompt_id, tag_id FROM prompt_tags");
        while (select.step()) {
            const qint64 promptId = select.int64(0);
            const auto tagName = tagNames.constFind(select.int64(1));
            if (tagName == tagNames.constEnd())
                continue;
            const QString name = fittedFolderName(*tagName);
            if (name.isEmpty())
                continue;
            if (!promptTagNames.contains(promptId))
                promptOrder.append(promptId);
            promptTagNames[promptId].append(name);
        }
    }

    for (const qint64 promptId : std::as_const(promptOrder)) {
        QStringList names = promptTagNames.value(promptId);
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
        const auto folderId = folderIdByLowerName.constFind(names.first().toLower());
        if (folderId == folderIdByLowerName.constEnd())
            continue;
        SqliteStatement update = db.prepare("UPDATE prompts SET folder_id = ? WHERE id = ?");
        update.bind(1, *folderId).bind(2, promptId).run();
    }
}

void createSchema(SqliteConnection &db)
{
    SqliteTransaction transaction(db);
    db.exec(kCreateFolders);
    db.exec(kCreatePrompts);
    db.exec(kCreateFolderNameIndex);
    db.exec(kSetVersion);
    transaction.commit();
}

// Every step of an upgrade, including the new version number, commits together or not at all,
// so a failed upgrade can be retried on the next start from an untouched file.
void upgradeSchema(SqliteConnection &db, int from, const Clock &clock)
{
    SqliteTransaction transaction(db);
    if (from < 3) {
        // Categories were an earlier way of filing prompts, dropped before tags existed.
        db.exec("DROP TABLE IF EXISTS prompt_categories");
        db.exec("DROP TABLE IF EXISTS categories");
    }
    if (from < 4) {
        db.exec(kCreateFolders);
        db.exec(kCreateFolderNameIndex);
        db.exec(kAddPromptFolder);
        if (db.tableExists(QStringLiteral("tags")))
            migrateTagsToFolders(db, clock);
        db.exec("DROP TABLE IF EXISTS prompt_tags");
        db.exec("DROP TABLE IF EXISTS tags");
    }
    db.exec(kSetVersion);
    transaction.commit();
}

// Every library has its prompts table from the first version on and its folders from version 4;
// a new library has no table at all until it is created, in one transaction with its version.
bool looksLikeOurLibrary(SqliteConnection &db, int version)
{
    if (version == 0)
        return !db.queryInt64("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'").has_value();
    return db.tableExists(QStringLiteral("prompts")) && (version < 4 || db.tableExists(QStringLiteral("folders")));
}

} // namespace

void prepareSchema(SqliteConnection &db, const Clock &clock, const QString &fileName, bool writable)
{
    // Per connection, and before anything else: without it ON DELETE SET NULL does nothing and a
    // deleted folder would leave its prompts pointing at a folder that no longer exists.
    db.exec("PRAGMA foreign_keys = ON");

    const int version = static_cast<int>(db.queryInt64("PRAGMA user_version").value_or(0));
    if (version > kSchemaVersion)
        throw SchemaVersionError(fileName, version, kSchemaVersion);
    // Before the journal mode changes: that alone would rewrite another program's file.
    if (!looksLikeOurLibrary(db, version))
        throw ForeignDatabaseError(fileName);
    // A damaged page would otherwise show up later, as one query failing among others that
    // work; checked here, the whole library is known to be readable before anything uses it.
    // It reads every page, which a library of ten thousand prompts does in milliseconds.
    if (const QString check = db.queryText("PRAGMA quick_check(1)").value_or(QString()); check != QLatin1String("ok"))
        throw SqliteError(SQLITE_CORRUPT, QStringLiteral("%1 failed its integrity check: %2").arg(fileName, check));
    if (!writable) {
        if (version != kSchemaVersion)
            throw SqliteError(SQLITE_READONLY, QStringLiteral("%1 must be brought up to this version of Quillon, "
                                                              "which it may not write").arg(fileName));
        return;
    }

    // The library is the user's own writing, so no acknowledged write may be lost. A rollback
    // journal survives a killed process too, but WAL does so with one sync per commit instead of
    // several and lets reads proceed during a write. synchronous=FULL syncs the log at every
    // commit: NORMAL would keep the file consistent but could drop the last commits on power loss
    // or an operating-system crash, after the user was already told "Saved!".
    const QString journalMode = db.queryText("PRAGMA journal_mode = WAL").value_or(QString());
    if (journalMode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        qDebug() << "Prompt store: WAL unavailable, journal mode is" << journalMode;
    db.exec("PRAGMA synchronous = FULL");

    if (version == 0)
        createSchema(db);
    else if (version < kSchemaVersion)
        upgradeSchema(db, version, clock);
}

} // namespace quillon
