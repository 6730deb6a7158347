#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace quillon {

/// A failure reported by SQLite itself: locked file, constraint violation, full disk, I/O error.
/// what() is SQLite's own message; code() is the extended result code (SQLITE_CONSTRAINT_FOREIGNKEY
/// and friends), primaryCode() the family it belongs to (SQLITE_CONSTRAINT).
class SqliteError final : public std::runtime_error
{
public:
    SqliteError(int code, const QString &message);

    [[nodiscard]] int code() const noexcept { return m_code; }
    [[nodiscard]] int primaryCode() const noexcept { return m_code & 0xff; }

private:
    int m_code;
};

/// A value the store refuses to write, found before anything touches the file.
class InvalidDataError final : public std::invalid_argument
{
public:
    explicit InvalidDataError(const QString &message);
};

/// The database file was written by a newer Quillon whose schema this version cannot read.
/// Opening it anyway could destroy data the newer version relies on.
class SchemaVersionError final : public std::runtime_error
{
public:
    SchemaVersionError(const QString &fileName, int foundVersion, int supportedVersion);

    [[nodiscard]] int foundVersion() const noexcept { return m_foundVersion; }

private:
    int m_foundVersion;
};

/// The file at the library's path is another program's database, or one that merely carries
/// our version number without our tables. It is left exactly as it was found.
class ForeignDatabaseError final : public std::runtime_error
{
public:
    explicit ForeignDatabaseError(const QString &fileName);
};

/// What went wrong with the library in words its user understands ("the disk is full"), for
/// the failures that have a cause the user can act on; none for the rest.
[[nodiscard]] std::optional<QString> storeFailureCause(const std::exception_ptr &error);

/// What a view tells the user about a failed store operation: its own message, followed by the
/// cause when there is one ("Failed to rename folder: Quillon may not write to the library file").
[[nodiscard]] QString withStoreFailureCause(const QString &userMessage, const std::exception_ptr &error);

} // namespace quillon
