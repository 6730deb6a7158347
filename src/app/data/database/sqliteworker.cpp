/*
 * Runs database jobs one after another on a dedicated thread and refreshes watches after writes.
 * Callers put jobs in a queue guarded by m_mutex; run() takes each out and executes it unlocked
 * against the session, which opens the file on first use. When a job declared as writing has
 * changed rows, every live watch on those tables gets a read queued behind the work already
 * waiting.
 */
#include "data/database/sqliteworker.h"

#include "core/errors/appexception.h"
#include "core/utils/clock.h"
#include "data/database/schema.h"
#include "data/database/sqliteconnection.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace quillon {

DatabaseSession::DatabaseSession(QString filePath, std::shared_ptr<const Clock> clock)
    : m_filePath(std::move(filePath))
    , m_clock(std::move(clock))
{
}

DatabaseSession::~DatabaseSession() = default;

SqliteConnection &DatabaseSession::connection()
{
    if (!m_connection) {
        const QFileInfo file(m_filePath);
        QDir().mkpath(file.absolutePath());
        // Kept local until the schema is ready: if preparation throws, this connection closes and
        // the next call starts again from opening the file.
        auto connection = std::make_unique<SqliteConnection>(m_filePath);
        prepareSchema(*connection, *m_clock, file.fileName());
        m_connection = std::move(connection);
    }
    return *m_connection;
}

qint64 DatabaseSession::totalChanges() const
{
    // A new connection also counts from 0, so a first job that opens the file compares correctly.
    return m_connection ? m_connection->totalChanges() : 0;
}

void DatabaseSession::close()
{
    m_connection.reset();
}

SqliteWorker::SqliteWorker(QString filePath, std::shared_ptr<const Clock> clock)
    : m_session(std::move(filePath), std::move(clock))
{
    setObjectName(QStringLiteral("quillon-sqlite"));
    // Started last, when the session that run() uses has been constructed.
    start();
}

SqliteWorker::~SqliteWorker()
{
    {
        // Setting the flag under the lock keeps run() from missing the wake-up between its check
        // and its sleep. wait() then lasts until the queue has drained.
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    wait();
}

void SqliteWorker::post(Job job, Table writes)
{
    QMutexLocker lock(&m_mutex);
    m_queue.push_back({std::move(job), writes});
    m_wake.wakeAll();
}

// Registration and the first read are queued under one lock, so a write reported afterwards finds
// the watch.
void SqliteWorker::addWatch(const std::shared_ptr<detail::WatchState> &watch)
{
    QMutexLocker lock(&m_mutex);
    m_watches.push_back(watch);
    queueRead(watch);
    m_wake.wakeAll();
}

// Call with m_mutex held.
void SqliteWorker::queueRead(const std::shared_ptr<detail::WatchState> &watch)
{
    // A read still waiting will see the newest data, so three quick writes can share one read.
    if (watch->readQueued.exchange(true))
        return;
    // A weak pointer keeps the queued job from prolonging the life of a dropped watch.
    m_queue.push_back({[weak = std::weak_ptr(watch)](DatabaseSession &session) {
                           const auto state = weak.lock();
                           if (!state)
                               return;
                           // Cleared before reading: a write after this point queues a new read.
                           state->readQueued = false;
                           if (state->stopped)
                               return;
                           Q_EMIT state->emitter.delivered(state->read(session));
                       },
                       Table::None});
}

// Runs on the worker thread, which looks at the queue again before sleeping, so no wake-up is
// needed.
void SqliteWorker::notifyWritten(Table tables)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_watches, [](const std::weak_ptr<detail::WatchState> &weak) {
        const auto watch = weak.lock();
        return !watch || watch->stopped;
    });
    for (const auto &weak : m_watches) {
        if (const auto watch = weak.lock(); watch && intersects(watch->tables, tables))
            queueRead(watch);
    }
}

void SqliteWorker::run()
{
    for (;;) {
        Entry entry;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.empty() && !m_stopping)
                m_wake.wait(&m_mutex);
            // An empty queue here means stopping was requested; while jobs remain, the loop goes
            // on even when stopping.
            if (m_queue.empty())
                break;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const qint64 changesBefore = m_session.totalChanges();
        try {
            entry.job(m_session);
        } catch (...) {
            // Jobs hand their failures to their callers; this only keeps a slip from ending the
            // process.
            qDebug() << "Prompt store: job failed:" << describeError(std::current_exception());
        }
        // Counting changed rows, rather than trusting that a write job wrote, spares the watches
        // a read after an update of a missing row; a job that changed anything at all (even one
        // that failed halfway) is reported.
        if (entry.writes != Table::None && m_session.totalChanges() != changesBefore)
            notifyWritten(entry.writes);
    }
    // Closed here because the connection may only be used on this thread.
    m_session.close();
}

} // namespace quillon
