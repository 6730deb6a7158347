#pragma once

#include "core/importexport/importformat.h"
#include "core/library/folder.h"
#include "core/library/prompt.h"
#include "data/database/databasewatch.h"
#include "data/database/libraryaccess.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class Clock;
class SqliteWorker;

/// The store of prompts and folders: the only code that opens the database file.
///
/// One SQLite connection lives on one worker thread and runs statements one at a time, in the
/// order the operations were called, so an operation sees the effect of every operation called
/// before it even when nobody awaited those. The file is opened, and created or upgraded to the
/// current schema, by the first operation; if that fails the operation fails and the next one
/// tries again. Operations resume on the thread that called them. Failures arrive as exceptions
/// at co_await: SqliteError from SQLite, InvalidDataError from the folder-name check (before
/// anything is written), SchemaVersionError for a file written by a newer Quillon.
///
/// A library file (or folder) the program may not write is opened for reading only: reads work,
/// writes fail with SQLITE_READONLY and nothing on disk changes. A damaged file is never written
/// either; moveDamagedFileAside puts it out of the way for a new library.
///
/// Times are stored as whole seconds since the epoch and read back as local times. The clock is
/// read on the calling thread, except for the folders an upgrade creates, which are stamped on
/// the worker: a clock must be safe to read from any thread.
///
/// Destroying the store finishes the work already called (every write lands), then closes.
class AppDatabase final : public QObject
{
    Q_OBJECT

public:
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    AppDatabase(QString filePath, std::shared_ptr<const Clock> clock, QObject *parent = nullptr);
    ~AppDatabase() override;

    [[nodiscard]] const QString &filePath() const { return m_filePath; }

    /// What the file allowed at the last open; accessChanged follows it.
    [[nodiscard]] const LibraryAccess &access() const { return m_access; }
    /// Opens the file unless it is open, and answers what it allows. Never fails: a failure to
    /// open reaches the operations, and shows here as unknown or damaged.
    [[nodiscard]] QCoro::Task<LibraryAccess> open();
    /// Moves a damaged library file aside (renamed next to itself with the date and time, never
    /// deleted) and starts a new, empty library in its place; every watch then reads it. Answers
    /// where the file went, or none when it is no longer damaged and stayed.
    [[nodiscard]] QCoro::Task<std::optional<QString>> moveDamagedFileAside();

    /// Every prompt, in storage order.
    [[nodiscard]] QCoro::Task<QList<Prompt>> getAllPrompts();
    /// The five most recently used prompts, most recent first.
    [[nodiscard]] QCoro::Task<QList<Prompt>> getRecentPrompts();
    [[nodiscard]] QCoro::Task<std::optional<Prompt>> getPrompt(qint64 id);
    /// Stamps creation, update and last use with the same current time; returns the new id.
    [[nodiscard]] QCoro::Task<qint64> createPrompt(QString content, std::optional<qint64> folderId,
                                                   QString title);
    /// Rewrites every column of the row with the prompt's id, with the update time set to now.
    /// Answers whether such a row existed.
    [[nodiscard]] QCoro::Task<bool> updatePrompt(Prompt prompt);
    /// Answers the number of rows deleted (0 for an unknown id).
    [[nodiscard]] QCoro::Task<int> deletePrompt(qint64 id);
    /// Counts one more use and sets the last use to now; an unknown id is ignored.
    [[nodiscard]] QCoro::Task<void> incrementUsage(qint64 id);

    /// Every folder by name in binary order, so "Zeta" comes before "alpha".
    [[nodiscard]] QCoro::Task<QList<Folder>> getAllFolders();
    [[nodiscard]] QCoro::Task<std::optional<Folder>> getFolder(qint64 id);
    /// Looks the trimmed name up ignoring ASCII letter case.
    [[nodiscard]] QCoro::Task<std::optional<Folder>> getFolderByName(QString name);
    /// The folder with this name, ignoring letter case and surrounding blanks (keeping its stored
    /// spelling), created if there is none. A blank name answers std::nullopt.
    [[nodiscard]] QCoro::Task<std::optional<Folder>> getOrCreateFolder(QString name);
    /// Renames the folder, or, when another folder already has the name, moves the folder's
    /// prompts into that one and deletes it. A blank name changes nothing.
    [[nodiscard]] QCoro::Task<void> renameFolder(qint64 id, QString newName);
    /// Deletes the folder; its prompts stay, without a folder. Answers the rows deleted.
    [[nodiscard]] QCoro::Task<int> deleteFolder(qint64 id);
    /// Folder id to number of prompts in it; folders without prompts are absent.
    [[nodiscard]] QCoro::Task<QHash<qint64, int>> getPromptCountsByFolder();

    /// Stores imported prompts in one transaction: a failure anywhere leaves the library as it
    /// was. Folders come first, one per name ignoring letter case, reusing stored ones. A prompt
    /// is a duplicate when a stored prompt, or one this import created, has exactly its title and
    /// content; by mode a duplicate is skipped, replaces the first such prompt (its title,
    /// content and folder; its history stays) or is created anyway.
    [[nodiscard]] QCoro::Task<ImportResult> importPrompts(QList<ParsedPrompt> prompts, ImportMode mode);

    /// Every prompt, most recently used first: now and after every change to the prompts.
    ///
    /// Each watch delivers its current result as soon as it is read and again after every write
    /// to a table it reads; several writes in quick succession may be answered by one delivery
    /// that includes them all. Callbacks run on the thread of context, never after the handle is
    /// dropped or the context destroyed. Without onError, failures are logged.
    [[nodiscard]] DatabaseWatch watchAllPrompts(QObject *context,
                                                std::function<void(const QList<Prompt> &)> onChange,
                                                ErrorCallback onError = {});
    /// The most recently used prompts, as getRecentPrompts reads them, read again on every change
    /// of the prompts table: a view of those few need not take the whole library on each write.
    [[nodiscard]] DatabaseWatch watchRecentPrompts(QObject *context,
                                                   std::function<void(const QList<Prompt> &)> onChange,
                                                   ErrorCallback onError = {});
    /// The prompts without a folder, most recently used first; also a signal that prompts changed.
    [[nodiscard]] DatabaseWatch watchPromptsInFolder(QObject *context,
                                                     std::function<void(const QList<Prompt> &)> onChange,
                                                     ErrorCallback onError = {});
    /// Every folder, in the order of getAllFolders.
    [[nodiscard]] DatabaseWatch watchAllFolders(QObject *context,
                                                std::function<void(const QList<Folder> &)> onChange,
                                                ErrorCallback onError = {});

Q_SIGNALS:
    void accessChanged();

private:
    void setAccess(const LibraryAccess &access);

    QString m_filePath;
    std::shared_ptr<const Clock> m_clock;
    LibraryAccess m_access;
    std::unique_ptr<SqliteWorker> m_worker;
};

} // namespace quillon
