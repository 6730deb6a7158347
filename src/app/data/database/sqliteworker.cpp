#include "data/database/sqliteworker.h"

#include "core/errors/appexception.h"
#include "core/utils/clock.h"
#include "data/database/databaseerrors.h"
#include "data/database/schema.h"
#include "data/database/sqliteconnection.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quillon {

namespace {

const QString kCompanionSuffixes[] = {QStringLiteral("-wal"), QStringLiteral("-shm")};

// Why this thread may not write the library, or none. The kernel answers for the thread's own
// rights (AT_EACCESS), as it will answer the writes: root without the right to override file
// permissions is refused like any other user, and a disk mounted read-only refuses everyone.
std::optional<QString> whyNotWritable(const QFileInfo &file)
{
    const auto refusal = [](const QString &path) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    };
    QStringList paths{file.filePath()};
    for (const QString &suffix : kCompanionSuffixes) {
        if (QFileInfo::exists(file.filePath() + suffix))
            paths.append(file.filePath() + suffix);
    }
    for (const QString &path : std::as_const(paths)) {
        if (const int error = refusal(path)) {
            return error == EROFS ? QStringLiteral("%1 is on a disk that is mounted read-only").arg(file.fileName())
                                  : QStringLiteral("Quillon may not write to %1").arg(QFileInfo(path).fileName());
        }
    }
    // The journal and the write-ahead log are created beside the file at the first write.
    if (const int error = refusal(file.absolutePath())) {
        return error == EROFS ? QStringLiteral("%1 is on a disk that is mounted read-only").arg(file.fileName())
                              : QStringLiteral("Quillon may not write to the folder %1")
                                    .arg(QDir::toNativeSeparators(file.absolutePath()));
    }
    return std::nullopt;
}

bool isDamage(const SqliteError &error)
{
    return error.primaryCode() == SQLITE_CORRUPT || error.primaryCode() == SQLITE_NOTADB;
}

// "quillon.db" becomes "quillon-damaged-2027-01-03-170512.db" in the same folder, so it stays
// where the user looks for it and a SQLite tool still finds its -wal file beside it.
QString nameAside(const QString &filePath, const QDateTime &now)
{
    const QFileInfo file(filePath);
    const QString stem = file.dir().filePath(file.completeBaseName() + QStringLiteral("-damaged-")
                                             + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    const QString extension = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    QString aside = stem + extension;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n) + extension;
    return aside;
}

} // namespace

DatabaseSession::DatabaseSession(QString filePath, std::shared_ptr<const Clock> clock, AccessCallback onAccess)
    : m_filePath(std::move(filePath))
    , m_clock(std::move(clock))
    , m_onAccess(std::move(onAccess))
{
}

DatabaseSession::~DatabaseSession() = default;

SqliteConnection &DatabaseSession::connection()
{
    if (!m_connection) {
        const QFileInfo file(m_filePath);
        QDir().mkpath(file.absolutePath());
        const std::optional<QString> readOnly = file.exists() ? whyNotWritable(file) : std::nullopt;
        try {
            auto connection = std::make_unique<SqliteConnection>(
                m_filePath, readOnly ? SqliteConnection::Mode::readOnly : SqliteConnection::Mode::readWrite);
            prepareSchema(*connection, *m_clock, file.fileName(), !readOnly);
            m_connection = std::move(connection);
        } catch (const SqliteError &error) {
            setAccess(isDamage(error) ? LibraryAccess{LibraryAccess::Kind::damaged, QString::fromUtf8(error.what())}
                                      : LibraryAccess{});
            throw;
        } catch (...) {
            setAccess({});
            throw;
        }
        setAccess(readOnly ? LibraryAccess{LibraryAccess::Kind::readOnly, *readOnly}
                           : LibraryAccess{LibraryAccess::Kind::writable, {}});
    }
    return *m_connection;
}

void DatabaseSession::setAccess(LibraryAccess access)
{
    if (access == m_access)
        return;
    m_access = std::move(access);
    if (m_onAccess)
        m_onAccess(m_access);
}

std::optional<QString> DatabaseSession::moveDamagedFileAside(const QDateTime &now)
{
    close();
    // Whatever happens next, the file at the library's path may not be the one the watches last
    // read.
    ++m_generation;
    try {
        (void)connection();
        return std::nullopt; // mended or replaced meanwhile: nothing to move
    } catch (const SqliteError &error) {
        if (!isDamage(error))
            throw;
    }
    const QString aside = nameAside(m_filePath, now);
    // The logs first: a log left behind would be replayed into the new library.
    for (const QString &suffix : {kCompanionSuffixes[0], kCompanionSuffixes[1], QString()}) {
        QFile file(m_filePath + suffix);
        if (file.exists() && !file.rename(aside + suffix))
            throw std::runtime_error(QStringLiteral("could not rename %1 to %2: %3")
                                         .arg(m_filePath + suffix, aside + suffix, file.errorString())
                                         .toStdString());
    }
    qDebug().noquote() << "Prompt store: moved the damaged library aside to" << aside;
    (void)connection();
    return aside;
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

SqliteWorker::SqliteWorker(QString filePath, std::shared_ptr<const Clock> clock, DatabaseSession::AccessCallback onAccess)
    : m_session(std::move(filePath), std::move(clock), std::move(onAccess))
{
    setObjectName(QStringLiteral("quillon-sqlite"));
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
            if (m_queue.empty())
                break;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const qint64 changesBefore = m_session.totalChanges();
        const quint64 generationBefore = m_session.generation();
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
        if (entry.writes != Table::None
            && (m_session.totalChanges() != changesBefore || m_session.generation() != generationBefore))
            notifyWritten(entry.writes);
    }
    m_session.close();
}

} // namespace quillon
