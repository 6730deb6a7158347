/*
 * Keeps prompts and folders in one SQLite file and runs the SQL as jobs on a worker, away from the
 * caller. An operation packs its arguments into a lambda, posts it through submit or
 * submitToSession with the tables it writes (Table::None for a read), and returns a task that
 * waits for the job's future. An exception in a job travels through that future to whoever awaits
 * it. Watches instead hand the worker a query and the tables it depends on, and their results come
 * back through a queued signal to the context object. Times are stored as whole seconds since the
 * epoch, and where an operation needs the current time it reads the clock before its job is
 * posted.
 */
#include "data/database/appdatabase.h"

#include "core/errors/appexception.h"
#include "core/utils/clock.h"
#include "data/database/databaseerrors.h"
#include "data/database/sqliteconnection.h"
#include "data/database/sqliteworker.h"
#include "data/database/watchstate.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

namespace quillon {

namespace {

// Shared by getRecentPrompts and watchRecentPrompts through selectRecentPrompts, so both list the
// same number.
constexpr qsizetype kRecentPromptCount = 5;
// The last use of a prompt nobody has used (seconds since the epoch).
constexpr qint64 kNeverUsed = 0;

// The order is a contract with promptFromRow, which reads the columns by position. These are
// macros so that the compiler can join them with the neighbouring literals into one SQL string.
#define PROMPT_COLUMNS "id, title, content, created_at, updated_at, last_used_at, usage_count, folder_id"
// Read by position in folderFromRow, so both must change together.
#define FOLDER_COLUMNS "id, name, created_at"

// Ties in last use (the same second) fall back to the newer prompt first, so lists and the
// five most recent prompts come out the same on every read.
#define BY_LAST_USE " ORDER BY last_used_at DESC, id DESC"

// Drops the milliseconds, so two uses within the same second are stored as equal times.
[[nodiscard]] qint64 toSeconds(const QDateTime &time)
{
    return time.toSecsSinceEpoch();
}

// Only the representation becomes local time; the instant is the one that was stored.
[[nodiscard]] QDateTime fromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

[[nodiscard]] Prompt promptFromRow(const SqliteStatement &row)
{
    // Positions 0 to 7 follow PROMPT_COLUMNS. Only folder_id is read as optional, since a prompt
    // in no folder has NULL there.
    return Prompt{
        .id = row.int64(0),
        .title = row.text(1),
        .content = row.text(2),
        .createdAt = fromSeconds(row.int64(3)),
        .updatedAt = fromSeconds(row.int64(4)),
        .lastUsedAt = fromSeconds(row.int64(5)),
        .usageCount = static_cast<int>(row.int64(6)),
        .folderId = row.optionalInt64(7),
    };
}

[[nodiscard]] Folder folderFromRow(const SqliteStatement &row)
{
    return Folder{.id = row.int64(0), .name = row.text(1), .createdAt = fromSeconds(row.int64(2))};
}

// Takes a statement whose parameters are already bound and runs it to its end; no rows give an
// empty list.
[[nodiscard]] QList<Prompt> selectPrompts(SqliteStatement statement)
{
    QList<Prompt> prompts;
    while (statement.step())
        prompts.append(promptFromRow(statement));
    return prompts;
}

// For SQL without parameters; a query with placeholders has to be prepared and bound by its
// caller.
[[nodiscard]] QList<Prompt> selectPrompts(SqliteConnection &db, const char *sql)
{
    return selectPrompts(db.prepare(sql));
}

[[nodiscard]] std::optional<Prompt> selectPrompt(SqliteConnection &db, qint64 id)
{
    SqliteStatement select = db.prepare("SELECT " PROMPT_COLUMNS " FROM prompts WHERE id = ?");
    select.bind(1, id);
    // A row can be read only after step() has reported one, so an unknown id ends here.
    if (!select.step())
        return std::nullopt;
    return promptFromRow(select);
}

[[nodiscard]] QList<Folder> selectAllFolders(SqliteConnection &db)
{
    // Binary collation, not NOCASE: upper case sorts before lower case.
    SqliteStatement select = db.prepare("SELECT " FOLDER_COLUMNS " FROM folders ORDER BY name ASC");
    QList<Folder> folders;
    while (select.step())
        folders.append(folderFromRow(select));
    return folders;
}

[[nodiscard]] std::optional<Folder> selectFolder(SqliteConnection &db, qint64 id)
{
    SqliteStatement select = db.prepare("SELECT " FOLDER_COLUMNS " FROM folders WHERE id = ?");
    select.bind(1, id);
    if (!select.step())
        return std::nullopt;
    return folderFromRow(select);
}

// The caller must trim the name first, as surrounding spaces count in the comparison. NOCASE lets
// "work" find a folder stored as "Work", and the result carries the stored spelling.
[[nodiscard]] std::optional<Folder> selectFolderByName(SqliteConnection &db, const QString &trimmedName)
{
    SqliteStatement select =
        db.prepare("SELECT " FOLDER_COLUMNS " FROM folders WHERE name COLLATE NOCASE = ?");
    select.bind(1, trimmedName);
    if (!select.step())
        return std::nullopt;
    return folderFromRow(select);
}

// Lengths are UTF-16 code units, as the text field that limits them counts them.
void checkFolderName(const QString &name)
{
    // Callers trim beforehand, so a name made only of spaces also counts as empty.
    if (name.isEmpty())
        throw InvalidDataError(QStringLiteral("Must at least be 1 characters long."));
    if (name.size() > Folder::maxNameLength)
        throw InvalidDataError(QStringLiteral("Must at most be %1 characters long.").arg(Folder::maxNameLength));
}

// A folder name as the unique index compares it: SQLite's NOCASE folds ASCII letters only, so
// "Ärger" and "ärger" are two folders and must stay two through an import.
[[nodiscard]] QString nameKey(const QString &name)
{
    QString key = name;
    for (QChar &c : key) {
        // The offset is 32, so 'W' (87) becomes 'w' (119), and "Work" and "WORK" both get the key
        // "work".
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return key;
}

// Folder ids by name key, for the folders named by an import: found or created.
[[nodiscard]] QHash<QString, qint64> importFolders(SqliteConnection &db, const QList<ParsedPrompt> &prompts,
                                                  qint64 now, int &created)
{
    QHash<QString, qint64> ids;
    for (const ParsedPrompt &prompt : prompts) {
        const QString name = fittedFolderName(prompt.folderName.value_or(QString()));
        // Each key is looked up once. If an import names "Work" and later "work", the second is
        // passed over, and a newly created folder keeps the first spelling.
        if (name.isEmpty() || ids.contains(nameKey(name)))
            continue;
        std::optional<Folder> folder = selectFolderByName(db, name);
        if (!folder) {
            // A throw here leaves importInTransaction before its commit, so one bad name stops the
            // whole import.
            checkFolderName(name);
            db.prepare("INSERT INTO folders (name, created_at) VALUES (?, ?)").bind(1, name).bind(2, now).run();
            // The row id has to be read before the next insert replaces it.
            folder = Folder{.id = db.lastInsertRowId(), .name = name, .createdAt = fromSeconds(now)};
            ++created;
        }
        ids.insert(nameKey(name), folder->id);
    }
    return ids;
}

using PromptKey = std::pair<QString, QString>; // title, content

// The first prompt (lowest id) for each title and content: read once, then kept up to date by
// the import itself, which only ever adds higher ids and never changes a prompt's key.
[[nodiscard]] QHash<PromptKey, qint64> firstPromptByKey(SqliteConnection &db)
{
    QHash<PromptKey, qint64> first;
    SqliteStatement select = db.prepare("SELECT id, title, content FROM prompts ORDER BY id");
    while (select.step()) {
        PromptKey key{select.text(1), select.text(2)};
        // Rows arrive in ascending id, so keeping the first entry for a key keeps the lowest id;
        // later duplicates are ignored.
        if (!first.contains(key))
            first.insert(std::move(key), select.int64(0));
    }
    return first;
}

[[nodiscard]] ImportResult importInTransaction(SqliteConnection &db, const QList<ParsedPrompt> &prompts,
                                               ImportMode mode, qint64 now)
{
    // Covers folders and prompts alike: the counts are returned only after the commit, and an
    // exception on the way means that nothing of the import is committed.
    SqliteTransaction transaction(db);
    ImportResult result;
    // Folders come first so that every prompt row can be written with its final folder id. This
    // covers the folders of all the prompts, including those skipped below.
    const QHash<QString, qint64> folderIds = importFolders(db, prompts, now, result.foldersCreated);
    QHash<PromptKey, qint64> firstByKey = firstPromptByKey(db);
    for (const ParsedPrompt &prompt : prompts) {
        // Stays empty for a prompt without a folder, which then gets NULL. In a replacement this
        // takes the existing prompt out of its folder.
        std::optional<qint64> folderId;
        if (prompt.folderName) {
            // The name must pass through the same fitting and key folding as in importFolders, or
            // the lookup would miss the folder made for it.
            if (auto found = folderIds.constFind(nameKey(fittedFolderName(*prompt.folderName))); found != folderIds.cend())
                folderId = *found;
        }
        PromptKey key{prompt.title, prompt.content};
        const auto match = firstByKey.constFind(key);
        // With an empty library and the same prompt twice in the import, skipDuplicates gives one
        // imported and one skipped, and replaceExisting gives one imported and one replaced. A
        // mode that is neither of these inserts both.
        if (match != firstByKey.cend() && mode == ImportMode::skipDuplicates) {
            ++result.skipped;
        } else if (match != firstByKey.cend() && mode == ImportMode::replaceExisting) {
            // Creation time, last use and usage count are left out, so a replaced prompt keeps its
            // history and its place in the lists by last use.
            db.prepare("UPDATE prompts SET title = ?, content = ?, updated_at = ?, folder_id = ? WHERE id = ?")
                .bind(1, prompt.title)
                .bind(2, prompt.content)
                .bind(3, now)
                .bind(4, folderId)
                .bind(5, *match)
                .run();
            ++result.replaced;
        } else {
            // Nobody has used an imported prompt yet: a last use at the epoch ranks it below every
            // prompt the user has used or written here, so an import does not fill "Recent Prompts".
            db.prepare("INSERT INTO prompts (title, content, created_at, updated_at, last_used_at, folder_id) "
                       "VALUES (?, ?, ?, ?, ?, ?)")
                .bind(1, prompt.title)
                .bind(2, prompt.content)
                .bind(3, now)
                .bind(4, now)
                .bind(5, kNeverUsed)
                .bind(6, folderId)
                .run();
            // Adds a key only when it was unknown, so that further replacements keep going to the
            // lowest id.
            if (match == firstByKey.cend())
                firstByKey.insert(std::move(key), db.lastInsertRowId());
            ++result.imported;
        }
    }
    transaction.commit();
    return result;
}

// Runs fn(session) on the worker; its result or exception completes the future.
template<typename T, typename Fn>
[[nodiscard]] QFuture<T> submitToSession(SqliteWorker &worker, Table writes, Fn fn)
{
    // A QPromise can be moved but not copied; the shared pointer keeps it from making the job's
    // closure move-only.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    worker.post(
        [promise, fn = std::move(fn)](DatabaseSession &session) mutable {
            // Nothing may escape from the job into the worker: the caller learns of a failure only
            // through the future.
            try {
                // A void job has no value for addResult; finishing the promise is its whole
                // result.
                if constexpr (std::is_void_v<T>)
                    fn(session);
                else
                    promise->addResult(fn(session));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            // Needed after success and failure alike, since the awaiting coroutine resumes only
            // once the future is finished.
            promise->finish();
        },
        writes);
    return future;
}

// Runs fn(connection) on the worker, opening the file first if need be.
template<typename T, typename Fn>
[[nodiscard]] QFuture<T> submit(SqliteWorker &worker, Table writes, Fn fn)
{
    // The connection is requested inside the job, so a failure to open the file reaches the caller
    // in the same way as a failing query.
    return submitToSession<T>(worker, writes,
                              [fn = std::move(fn)](DatabaseSession &session) mutable { return fn(session.connection()); });
}

// The operations build their job in a plain function and hand only the future to a coroutine.
// With g++ 12, moving a coroutine's by-value parameter into a lambda capture left the frame
// destroying it a second time (valgrind: use after free), so no coroutine here does that.
template<typename T>
[[nodiscard]] QCoro::Task<T> awaitFuture(QFuture<T> future)
{
    // The future is a by-value parameter and so lives in the coroutine's frame, which lets callers
    // pass a temporary. Awaiting it rethrows an exception stored by the job.
    co_return co_await future;
}

// Builds the state shared by the worker and the returned handle. The query runs in read, on the
// worker's side, and yields a closure holding the value or the error; the connection to emitter
// then runs that closure in the context's thread, so the callbacks need no locking against the
// context's own code.
template<typename T>
[[nodiscard]] DatabaseWatch startWatch(SqliteWorker &worker, QObject *context, Table tables,
                                       std::function<T(SqliteConnection &)> query,
                                       std::function<void(const T &)> onChange,
                                       AppDatabase::ErrorCallback onError)
{
    Q_ASSERT_X(context, "AppDatabase", "a watch needs a context object for its callbacks");
    struct Callbacks
    {
        std::function<void(const T &)> onChange;
        AppDatabase::ErrorCallback onError;
    };
    // One immutable copy is shared by read and by each delivery it produces, so the callbacks
    // outlive whichever of them ends first.
    auto callbacks = std::make_shared<const Callbacks>(Callbacks{std::move(onChange), std::move(onError)});

    auto state = std::make_shared<detail::WatchState>();
    state->tables = tables;
    state->read = [query = std::move(query), callbacks](DatabaseSession &session) -> detail::WatchState::Delivery {
        try {
            // The query runs while the closure is being built, inside the try, so its exception is
            // caught below. onChange runs later, when the closure is delivered, and is outside
            // this try.
            return [value = query(session.connection()), callbacks] { callbacks->onChange(value); };
        } catch (...) {
            return [error = std::current_exception(), callbacks] {
                if (callbacks->onError)
                    callbacks->onError(error);
                else
                    qDebug() << "Prompt store: watch failed:" << describeError(error);
            };
        }
    };
    // With context as the receiver, Qt drops the connection when that object is destroyed. The
    // lambda captures only the active flag: capturing state would make it own itself through its
    // emitter's connection and never be freed.
    state->connection = QObject::connect(
        &state->emitter, &detail::WatchEmitter::delivered, context,
        [active = state->active](const std::function<void()> &deliver) {
            // Checked on delivery, not on emission, so a result still waiting in the event queue
            // when the flag is cleared is dropped.
            if (*active)
                deliver();
        },
        Qt::QueuedConnection);
    // Comes last, because a result emitted before the connection exists would be lost.
    worker.addWatch(state);
    return DatabaseWatch(std::move(state));
}

} // namespace

// The worker is built from the members because the parameters have been moved from by then; the
// members must therefore be declared in this order.
AppDatabase::AppDatabase(QString filePath, std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_clock(std::move(clock))
    , m_worker(std::make_unique<SqliteWorker>(m_filePath, m_clock, [this](const LibraryAccess &access) {
        // Moves the report into this object's thread, so that m_access changes and accessChanged
        // is emitted there. With this as the context, a report still queued when the object is
        // destroyed is discarded.
        QMetaObject::invokeMethod(this, [this, access] { setAccess(access); }, Qt::QueuedConnection);
    }))
{
}

AppDatabase::~AppDatabase() = default;

void AppDatabase::setAccess(const LibraryAccess &access)
{
    if (access == m_access)
        return;
    // Stored before the signal, so that a slot reading the access sees the new value.
    m_access = access;
    Q_EMIT accessChanged();
}

QCoro::Task<LibraryAccess> AppDatabase::open()
{
    // Uses submitToSession because submit would open the connection outside this try, and a
    // failure to open would then fail the task instead of being returned as an access value.
    return awaitFuture(submitToSession<LibraryAccess>(*m_worker, Table::None, [](DatabaseSession &session) {
        try {
            (void)session.connection();
        } catch (...) { // NOLINT(bugprone-empty-catch): the operations report it; the access tells what it was.
        }
        return session.access();
    }));
}

QCoro::Task<std::optional<QString>> AppDatabase::moveDamagedFileAside()
{
    const QDateTime now = m_clock->now();
    // Works on the session itself: submit would first ask for a connection to the very file that
    // is to be moved. Both tables are named because the whole content is affected.
    return awaitFuture(submitToSession<std::optional<QString>>(
        *m_worker, Table::Prompts | Table::Folders,
        [now](DatabaseSession &session) { return session.moveDamagedFileAside(now); }));
}

QCoro::Task<QList<Prompt>> AppDatabase::getAllPrompts()
{
    return awaitFuture(submit<QList<Prompt>>(*m_worker, Table::None, [](SqliteConnection &db) {
        // Ordered by id, unlike watchAllPrompts, which puts the last used prompt first.
        return selectPrompts(db, "SELECT " PROMPT_COLUMNS " FROM prompts ORDER BY id");
    }));
}

namespace {

QList<Prompt> selectRecentPrompts(SqliteConnection &db)
{
    SqliteStatement select = db.prepare("SELECT " PROMPT_COLUMNS " FROM prompts" BY_LAST_USE " LIMIT ?");
    select.bind(1, qint64(kRecentPromptCount));
    return selectPrompts(std::move(select));
}

} // namespace

QCoro::Task<QList<Prompt>> AppDatabase::getRecentPrompts()
{
    return awaitFuture(submit<QList<Prompt>>(*m_worker, Table::None, &selectRecentPrompts));
}

QCoro::Task<std::optional<Prompt>> AppDatabase::getPrompt(qint64 id)
{
    return awaitFuture(submit<std::optional<Prompt>>(*m_worker, Table::None,
                                                     [id](SqliteConnection &db) { return selectPrompt(db, id); }));
}

QCoro::Task<qint64> AppDatabase::createPrompt(QString content, std::optional<qint64> folderId, QString title)
{
    // Taken at the time of the request, so a wait in the worker's queue does not shift the stamps.
    const qint64 now = toSeconds(m_clock->now());
    return awaitFuture(submit<qint64>(
        *m_worker, Table::Prompts,
        [content = std::move(content), folderId, title = std::move(title), now](SqliteConnection &db) {
            SqliteStatement insert = db.prepare(
                "INSERT INTO prompts (title, content, created_at, updated_at, last_used_at, folder_id) "
                "VALUES (?, ?, ?, ?, ?, ?)");
            // One time fills all three stamps, so a new prompt counts as just used and enters the
            // recent list at the top, in contrast to an imported one.
            insert.bind(1, title).bind(2, content).bind(3, now).bind(4, now).bind(5, now).bind(6, folderId);
            insert.run();
            return db.lastInsertRowId();
        }));
}

QCoro::Task<bool> AppDatabase::updatePrompt(Prompt prompt)
{
    const qint64 now = toSeconds(m_clock->now());
    return awaitFuture(submit<bool>(*m_worker, Table::Prompts, [prompt = std::move(prompt), now](SqliteConnection &db) {
        // Writes the whole row from the caller's copy, including the usage count and last use, so
        // an old copy overwrites newer values of those. Only updated_at ignores the copy and takes
        // the current time.
        SqliteStatement update = db.prepare(
            "UPDATE prompts SET title = ?, content = ?, created_at = ?, updated_at = ?, last_used_at = ?, "
            "usage_count = ?, folder_id = ? WHERE id = ?");
        update.bind(1, prompt.title)
            .bind(2, prompt.content)
            .bind(3, toSeconds(prompt.createdAt))
            .bind(4, now)
            .bind(5, toSeconds(prompt.lastUsedAt))
            .bind(6, qint64(prompt.usageCount))
            .bind(7, prompt.folderId)
            .bind(8, prompt.id);
        update.run();
        // SQLite counts the rows matched even when their values stay the same, so false means that
        // no prompt has this id.
        return db.changes() > 0;
    }));
}

QCoro::Task<int> AppDatabase::deletePrompt(qint64 id)
{
    return awaitFuture(submit<int>(*m_worker, Table::Prompts, [id](SqliteConnection &db) {
        db.prepare("DELETE FROM prompts WHERE id = ?").bind(1, id).run();
        // Zero tells the caller that there was no such prompt; that is not an error.
        return db.changes();
    }));
}

QCoro::Task<void> AppDatabase::incrementUsage(qint64 id)
{
    const qint64 now = toSeconds(m_clock->now());
    // Read and write run back to back in one job on the only connection, so no other
    // operation of this store can slip between them.
    return awaitFuture(submit<void>(*m_worker, Table::Prompts, [id, now](SqliteConnection &db) {
        const std::optional<Prompt> prompt = selectPrompt(db, id);
        // A prompt deleted in the meantime is passed over, and the task still completes normally.
        if (!prompt)
            return;
        // A count of 3 becomes 4 and the prompt moves up in the lists by last use. updated_at is
        // untouched, since using a prompt is not an edit.
        db.prepare("UPDATE prompts SET usage_count = ?, last_used_at = ? WHERE id = ?")
            .bind(1, qint64(prompt->usageCount) + 1)
            .bind(2, now)
            .bind(3, id)
            .run();
    }));
}

QCoro::Task<QList<Folder>> AppDatabase::getAllFolders()
{
    return awaitFuture(submit<QList<Folder>>(*m_worker, Table::None, &selectAllFolders));
}

QCoro::Task<std::optional<Folder>> AppDatabase::getFolder(qint64 id)
{
    return awaitFuture(submit<std::optional<Folder>>(*m_worker, Table::None,
                                                     [id](SqliteConnection &db) { return selectFolder(db, id); }));
}

QCoro::Task<std::optional<Folder>> AppDatabase::getFolderByName(QString name)
{
    return awaitFuture(submit<std::optional<Folder>>(
        *m_worker, Table::None,
        [name = name.trimmed()](SqliteConnection &db) { return selectFolderByName(db, name); }));
}

QCoro::Task<std::optional<Folder>> AppDatabase::getOrCreateFolder(QString name)
{
    const qint64 now = toSeconds(m_clock->now());
    return awaitFuture(submit<std::optional<Folder>>(
        *m_worker, Table::Folders, [name = name.trimmed(), now](SqliteConnection &db) -> std::optional<Folder> {
            // A blank name means no folder: nothing is created and the result is empty.
            if (name.isEmpty())
                return std::nullopt;
            // The match ignores ASCII case, so asking for "work" returns an existing "Work"
            // unchanged.
            if (auto existing = selectFolderByName(db, name))
                return existing;
            checkFolderName(name);
            // OR IGNORE: should another writer have created the name meanwhile, the unique
            // index turns this insert into a no-op and the folder is read back instead.
            db.prepare("INSERT OR IGNORE INTO folders (name, created_at) VALUES (?, ?)")
                .bind(1, name)
                .bind(2, now)
                .run();
            if (db.changes() == 0)
                return selectFolderByName(db, name);
            // Built without a second read; the time goes through whole seconds, so it equals what
            // a later read returns.
            return Folder{.id = db.lastInsertRowId(), .name = name, .createdAt = fromSeconds(now)};
        }));
}

QCoro::Task<void> AppDatabase::renameFolder(qint64 id, QString newName)
{
    // Prompts is included because a merge moves prompts to another folder.
    const Table writes = Table::Folders | Table::Prompts;
    return awaitFuture(submit<void>(*m_worker, writes, [id, name = newName.trimmed()](SqliteConnection &db) {
        if (name.isEmpty())
            return;
        const std::optional<Folder> sameName = selectFolderByName(db, name);
        // The folder may find itself here, which is how a change of case alone, from "work" to
        // "Work", is a plain rename and not a merge.
        if (!sameName || sameName->id == id) {
            checkFolderName(name);
            db.prepare("UPDATE folders SET name = ? WHERE id = ?").bind(1, name).bind(2, id).run();
            return;
        }
        // Merging into the folder that already has the name. One transaction, so a crash
        // between the two statements cannot leave a half-merged pair behind.
        SqliteTransaction transaction(db);
        // Has to come before the delete, whose ON DELETE SET NULL would otherwise unfile these
        // prompts. Renaming folder 3 to the name of folder 5 moves its prompts to 5 and removes 3;
        // folder 5 keeps its own spelling.
        db.prepare("UPDATE prompts SET folder_id = ? WHERE folder_id = ?").bind(1, sameName->id).bind(2, id).run();
        db.prepare("DELETE FROM folders WHERE id = ?").bind(1, id).run();
        transaction.commit();
    }));
}

QCoro::Task<int> AppDatabase::deleteFolder(qint64 id)
{
    // The foreign key's ON DELETE SET NULL unfiles the folder's prompts, hence Prompts too.
    return awaitFuture(submit<int>(*m_worker, Table::Folders | Table::Prompts, [id](SqliteConnection &db) {
        db.prepare("DELETE FROM folders WHERE id = ?").bind(1, id).run();
        // SQLite leaves rows changed by a foreign key action out of this count, so it reports the
        // deleted folder and not the prompts that were unfiled.
        return db.changes();
    }));
}

QCoro::Task<QHash<qint64, int>> AppDatabase::getPromptCountsByFolder()
{
    return awaitFuture(submit<QHash<qint64, int>>(*m_worker, Table::None, [](SqliteConnection &db) {
        // A folder without prompts yields no group and is missing from the hash, so readers must
        // take an absent id as 0.
        SqliteStatement select = db.prepare(
            "SELECT folder_id, COUNT(id) FROM prompts WHERE folder_id IS NOT NULL GROUP BY folder_id");
        QHash<qint64, int> counts;
        while (select.step())
            counts.insert(select.int64(0), static_cast<int>(select.int64(1)));
        return counts;
    }));
}

QCoro::Task<ImportResult> AppDatabase::importPrompts(QList<ParsedPrompt> prompts, ImportMode mode)
{
    // One time serves the whole import, so all rows it writes carry the same stamp and rank among
    // themselves by id.
    const qint64 now = toSeconds(m_clock->now());
    return awaitFuture(submit<ImportResult>(
        *m_worker, Table::Prompts | Table::Folders,
        [prompts = std::move(prompts), mode, now](SqliteConnection &db) {
            return importInTransaction(db, prompts, mode, now);
        }));
}

DatabaseWatch AppDatabase::watchAllPrompts(QObject *context, std::function<void(const QList<Prompt> &)> onChange,
                                           ErrorCallback onError)
{
    return startWatch<QList<Prompt>>(
        *m_worker, context, Table::Prompts,
        [](SqliteConnection &db) { return selectPrompts(db, "SELECT " PROMPT_COLUMNS " FROM prompts" BY_LAST_USE); },
        std::move(onChange), std::move(onError));
}

DatabaseWatch AppDatabase::watchRecentPrompts(QObject *context, std::function<void(const QList<Prompt> &)> onChange,
                                              ErrorCallback onError)
{
    return startWatch<QList<Prompt>>(*m_worker, context, Table::Prompts, &selectRecentPrompts, std::move(onChange),
                                     std::move(onError));
}

DatabaseWatch AppDatabase::watchPromptsInFolder(QObject *context,
                                                std::function<void(const QList<Prompt> &)> onChange,
                                                ErrorCallback onError)
{
    // No folder id is taken: the query delivers the prompts that are in no folder. IS NULL is
    // required, as a comparison with = NULL matches no row.
    return startWatch<QList<Prompt>>(
        *m_worker, context, Table::Prompts,
        [](SqliteConnection &db) {
            return selectPrompts(db, "SELECT " PROMPT_COLUMNS " FROM prompts WHERE folder_id IS NULL" BY_LAST_USE);
        },
        std::move(onChange), std::move(onError));
}

DatabaseWatch AppDatabase::watchAllFolders(QObject *context, std::function<void(const QList<Folder> &)> onChange,
                                           ErrorCallback onError)
{
    // Depends on Folders alone, since the query reads nothing from prompts.
    return startWatch<QList<Folder>>(*m_worker, context, Table::Folders, &selectAllFolders, std::move(onChange),
                                     std::move(onError));
}

} // namespace quillon
