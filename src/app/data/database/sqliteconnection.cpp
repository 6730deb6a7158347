#include "data/database/sqliteconnection.h"

#include "data/database/databaseerrors.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace quillon {

SqliteStatement::SqliteStatement(SqliteConnection &connection, sqlite3_stmt *statement, bool owned)
    : m_connection(&connection)
    , m_statement(statement)
    , m_owned(owned)
{
}

// The source is left with a null statement, so only the new handle resets or finalizes it.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_connection(other.m_connection)
    , m_statement(std::exchange(other.m_statement, nullptr))
    , m_owned(other.m_owned)
{
}

SqliteStatement::~SqliteStatement()
{
    if (!m_statement)
        return;
    if (m_owned) {
        sqlite3_finalize(m_statement);
    } else {
        // Resetting ends a read that was left before its last row, which would otherwise stay
        // open. It keeps the bound values, hence the separate clearing. Its result is ignored
        // because it only repeats an error step() has already thrown.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
}

SqliteStatement &SqliteStatement::bind(int index, qint64 value)
{
    m_connection->check(sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

// The length is given in bytes, so 3 code units are passed as 6. SQLITE_TRANSIENT makes SQLite
// copy the text at once, so the argument may be a temporary that is gone before step().
SqliteStatement &SqliteStatement::bind(int index, const QString &value)
{
    // QString data is UTF-16 in native byte order, which is what the 16 variants expect.
    m_connection->check(sqlite3_bind_text16(m_statement, index, value.utf16(),
                                            static_cast<int>(value.size() * 2), SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, std::optional<qint64> value)
{
    if (value)
        return bind(index, *value);
    m_connection->check(sqlite3_bind_null(m_statement, index));
    return *this;
}

// Once this answers false, stop calling it: a further sqlite3_step would start the statement over,
// repeating a write.
bool SqliteStatement::step()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    m_connection->fail(code);
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::text(int column) const
{
    // The text must be fetched before its size, since this call may convert the stored value to
    // UTF-16. SQLite owns the buffer, so the QString copies it; 6 bytes make 3 characters. SQL
    // NULL gives a null QString.
    const auto *data = static_cast<const QChar *>(sqlite3_column_text16(m_statement, column));
    const int bytes = sqlite3_column_bytes16(m_statement, column);
    return data ? QString(data, bytes / 2) : QString();
}

std::optional<qint64> SqliteStatement::optionalInt64(int column) const
{
    // int64() reads SQL NULL as 0, so the type is checked first to tell a missing value from a
    // stored 0.
    if (isNull(column))
        return std::nullopt;
    return int64(column);
}

namespace {

// A read-only connection to a WAL database still creates the -shm and -wal files when the
// folder allows it, with the main file's permissions: left behind read-only, they would keep a
// later writable connection from ever opening. "immutable" reads the file alone. Only a log
// that still holds commits (a program that died before its checkpoint) needs the ordinary
// read-only open, which reads it through the files already there.
QByteArray readOnlyUri(const QString &filePath)
{
    const bool logHoldsCommits = QFileInfo(filePath + QStringLiteral("-wal")).size() > 0;
    const QUrl uri = QUrl::fromLocalFile(filePath);
    return uri.toEncoded() + (logHoldsCommits ? QByteArrayLiteral("?mode=ro") : QByteArrayLiteral("?immutable=1"));
}

} // namespace

SqliteConnection::SqliteConnection(const QString &filePath, Mode mode)
{
    const QByteArray name = mode == Mode::readOnly ? readOnlyUri(filePath) : QFile::encodeName(filePath);
    const int flags = mode == Mode::readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // NOMUTEX: the connection is only ever used by the store's one worker thread.
    const int code = sqlite3_open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                     : QString::fromUtf8(sqlite3_errstr(code));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(code, message);
    }
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteConnection::~SqliteConnection()
{
    // sqlite3_close refuses to close while statements remain unfinalized, so the cache goes first.
    for (auto &[sql, statement] : m_cache)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

void SqliteConnection::exec(const char *sql)
{
    check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
}

SqliteStatement SqliteConnection::prepare(const char *sql)
{
    auto found = m_cache.find(sql);
    if (found != m_cache.end()) {
        // A statement still stepping belongs to an enclosing caller; give this one its own copy.
        if (!sqlite3_stmt_busy(found->second))
            return SqliteStatement(*this, found->second, false);
    }
    sqlite3_stmt *statement = nullptr;
    // The first statement for a text enters the cache and outlives its handle. A copy made while
    // that one is busy belongs to its handle, which finalizes it. If compiling fails, check()
    // throws before anything is cached.
    const bool cache = found == m_cache.end();
    check(sqlite3_prepare_v3(m_db, sql, -1, cache ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr));
    if (cache)
        m_cache.emplace(sql, statement);
    return SqliteStatement(*this, statement, !cache);
}

// An empty optional means no row; a row holding SQL NULL answers 0.
std::optional<qint64> SqliteConnection::queryInt64(const char *sql)
{
    SqliteStatement statement = prepare(sql);
    if (!statement.step())
        return std::nullopt;
    return statement.int64(0);
}

std::optional<QString> SqliteConnection::queryText(const char *sql)
{
    SqliteStatement statement = prepare(sql);
    if (!statement.step())
        return std::nullopt;
    return statement.text(0);
}

int SqliteConnection::changes() const
{
    return sqlite3_changes(m_db);
}

// Unlike changes(), this running total includes rows altered by foreign-key actions: deleting a
// folder with three prompts raises it by 4, while changes() answers 1.
qint64 SqliteConnection::totalChanges() const
{
    return sqlite3_total_changes64(m_db);
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

// The comparison is case-sensitive. The handle is reset on return, so no open read blocks a later
// DROP TABLE.
bool SqliteConnection::tableExists(const QString &name)
{
    SqliteStatement statement = prepare("SELECT name FROM sqlite_master WHERE type='table' AND name = ?");
    statement.bind(1, name);
    return statement.step();
}

void SqliteConnection::check(int code) const
{
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        fail(code);
}

void SqliteConnection::fail(int code) const
{
    throw SqliteError(code, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

SqliteTransaction::SqliteTransaction(SqliteConnection &connection)
    : m_connection(connection)
{
    // IMMEDIATE takes the write lock up front, so a busy file fails here rather than halfway.
    m_connection.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_open) {
        try {
            m_connection.exec("ROLLBACK");
        } catch (...) { // NOLINT(bugprone-empty-catch): SQLite may already have rolled back on its own.
        }
    }
}

void SqliteTransaction::commit()
{
    // If COMMIT throws, m_open stays true and the destructor rolls back.
    m_connection.exec("COMMIT");
    m_open = false;
}

} // namespace quillon
