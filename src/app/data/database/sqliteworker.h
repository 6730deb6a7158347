#pragma once

#include "data/database/libraryaccess.h"
#include "data/database/watchstate.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <QDateTime>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillon {

class Clock;
class SqliteConnection;

/// The worker's one connection, opened (and created or upgraded) when a job first asks for it.
/// A failed open is retried by the next job, so a cause that goes away (a full disk, a lock held
/// by another process) does not leave the store unusable until restart. A file the program may
/// not write is opened for reading only.
class DatabaseSession final
{
public:
    using AccessCallback = std::function<void(const LibraryAccess &)>;

    /// onAccess hears, on the worker, every change of what the file allows.
    DatabaseSession(QString filePath, std::shared_ptr<const Clock> clock, AccessCallback onAccess);
    ~DatabaseSession();

    /// Throws whatever opening or upgrading the file threw.
    [[nodiscard]] SqliteConnection &connection();
    [[nodiscard]] const LibraryAccess &access() const { return m_access; }
    [[nodiscard]] qint64 totalChanges() const;
    /// Grows whenever the file at the library's path may have been replaced: every watch must
    /// read again.
    [[nodiscard]] quint64 generation() const { return m_generation; }
    void close();

    /// Moves a library file that still opens as damaged next to itself, named with the time,
    /// together with its -wal and -shm files, and opens a new, empty library in its place.
    /// Answers where the file went; none when it opens now (nothing was moved).
    std::optional<QString> moveDamagedFileAside(const QDateTime &now);

private:
    void setAccess(LibraryAccess access);

    QString m_filePath;
    std::shared_ptr<const Clock> m_clock;
    AccessCallback m_onAccess;
    std::unique_ptr<SqliteConnection> m_connection;
    LibraryAccess m_access;
    quint64 m_generation = 0;
};

/// The one thread that talks to SQLite. Jobs run one at a time, in the order they were posted.
/// After a job that changed rows, every watch reading one of the tables the job declared is
/// queued for a fresh read behind the work already waiting, so it sees all of it.
class SqliteWorker final : public QThread
{
public:
    using Job = std::function<void(DatabaseSession &)>;

    SqliteWorker(QString filePath, std::shared_ptr<const Clock> clock, DatabaseSession::AccessCallback onAccess);
    /// Finishes every job already posted, then closes the connection.
    ~SqliteWorker() override;

    void post(Job job, Table writes = Table::None);
    /// Registers the watch and queues its first read.
    void addWatch(const std::shared_ptr<detail::WatchState> &watch);

protected:
    void run() override;

private:
    struct Entry
    {
        Job job;
        Table writes = Table::None;
    };

    void queueRead(const std::shared_ptr<detail::WatchState> &watch); // m_mutex held
    void notifyWritten(Table tables);

    DatabaseSession m_session; // worker thread only
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Entry> m_queue;
    std::vector<std::weak_ptr<detail::WatchState>> m_watches;
    bool m_stopping = false;
};

} // namespace quillon
