#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace quillon {

class SqliteConnection;

/// One execution of a prepared statement. Statements are cached by the connection; this handle
/// resets and unbinds its statement when it goes out of scope so the next user starts clean.
/// Every failing SQLite call throws SqliteError.
class SqliteStatement final
{
public:
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&) = delete;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement();

    /// Parameters are numbered from 1, as in SQL.
    SqliteStatement &bind(int index, qint64 value);
    SqliteStatement &bind(int index, const QString &value);
    SqliteStatement &bind(int index, std::optional<qint64> value);

    /// Advances to the next row; false once the statement is done.
    bool step();
    /// Runs a statement that returns no rows.
    void run();

    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] qint64 int64(int column) const;
    [[nodiscard]] QString text(int column) const;
    [[nodiscard]] std::optional<qint64> optionalInt64(int column) const;

private:
    friend class SqliteConnection;
    SqliteStatement(SqliteConnection &connection, sqlite3_stmt *statement, bool owned);

    SqliteConnection *m_connection;
    sqlite3_stmt *m_statement;
    bool m_owned;
};

/// An open SQLite connection. Not thread-safe: it belongs to the store's worker thread.
class SqliteConnection final
{
public:
    enum class Mode {
        /// Created if it does not exist yet.
        readWrite,
        /// Only read, and nothing created beside it: no journal, no shared-memory file.
        readOnly,
    };

    /// Opens the file; throws SqliteError.
    explicit SqliteConnection(const QString &filePath, Mode mode = Mode::readWrite);
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    ~SqliteConnection();

    /// Runs one or more statements that need no parameters.
    void exec(const char *sql);
    [[nodiscard]] SqliteStatement prepare(const char *sql);

    /// The first column of the first row, or std::nullopt when there is no row.
    [[nodiscard]] std::optional<qint64> queryInt64(const char *sql);
    [[nodiscard]] std::optional<QString> queryText(const char *sql);

    [[nodiscard]] int changes() const;
    [[nodiscard]] qint64 totalChanges() const;
    [[nodiscard]] qint64 lastInsertRowId() const;

    [[nodiscard]] bool tableExists(const QString &name);

    /// Throws SqliteError built from the connection's last error if code is not a success code.
    void check(int code) const;
    [[noreturn]] void fail(int code) const;

private:
    sqlite3 *m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt *> m_cache;
};

/// BEGIN IMMEDIATE ... COMMIT, rolled back if commit() was not reached.
class SqliteTransaction final
{
public:
    explicit SqliteTransaction(SqliteConnection &connection);
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    ~SqliteTransaction();

    void commit();

private:
    SqliteConnection &m_connection;
    bool m_open = true;
};

} // namespace quillon
