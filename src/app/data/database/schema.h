#pragma once

#include <QString>

namespace quillon {

class Clock;
class SqliteConnection;

/// The schema version this build writes and reads, kept in PRAGMA user_version.
inline constexpr int kSchemaVersion = 4;

/// Readies a freshly opened connection: connection settings, then creating a new database or
/// upgrading an older one. Throws SchemaVersionError for a database newer than kSchemaVersion,
/// ForeignDatabaseError for another program's, SqliteError with SQLITE_CORRUPT or SQLITE_NOTADB
/// for a damaged file and SqliteError when a step fails; a failed upgrade leaves the file as it
/// was. A read-only connection is only checked: nothing is written, and a library that would
/// need creating or upgrading fails with SQLITE_READONLY.
/// The clock stamps the folders that an upgrade creates from tags.
void prepareSchema(SqliteConnection &db, const Clock &clock, const QString &fileName, bool writable = true);

} // namespace quillon
