#include "data/database/databaseerrors.h"

#include <sqlite3.h>

namespace quillon {

// The extended code is stored whole: 787 (SQLITE_CONSTRAINT_FOREIGNKEY) masked with 0xff by
// primaryCode() gives 19 (SQLITE_CONSTRAINT).
SqliteError::SqliteError(int code, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_code(code)
{
}

InvalidDataError::InvalidDataError(const QString &message)
    : std::invalid_argument(message.toStdString())
{
}

SchemaVersionError::SchemaVersionError(const QString &fileName, int foundVersion, int supportedVersion)
    : std::runtime_error(QStringLiteral("%1 has schema version %2, newer than version %3 that this "
                                        "version of Quillon can read; update Quillon to open it")
                             .arg(fileName)
                             .arg(foundVersion)
                             .arg(supportedVersion)
                             .toStdString())
    , m_foundVersion(foundVersion)
{
}

ForeignDatabaseError::ForeignDatabaseError(const QString &fileName)
    : std::runtime_error(QStringLiteral("%1 is not a Quillon prompt library; it was left unchanged").arg(fileName).toStdString())
{
}

std::optional<QString> storeFailureCause(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SqliteError &sqlite) {
        switch (sqlite.primaryCode()) {
        case SQLITE_FULL:
            return QStringLiteral("the disk is full");
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return QStringLiteral("Quillon may not write to the library file");
        case SQLITE_CANTOPEN:
            return QStringLiteral("the library file cannot be opened");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("the library file is damaged");
        case SQLITE_IOERR:
            return QStringLiteral("the disk could not be read or written");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("another program is using the library file");
        default:
            return std::nullopt;
        }
    } catch (const ForeignDatabaseError &) {
        return QStringLiteral("the library file belongs to another program");
    } catch (const SchemaVersionError &) {
        return QStringLiteral("the library was written by a newer Quillon");
    } catch (...) {
        return std::nullopt;
    }
}

QString withStoreFailureCause(const QString &userMessage, const std::exception_ptr &error)
{
    const std::optional<QString> cause = storeFailureCause(error);
    return cause ? userMessage + QStringLiteral(": ") + *cause : userMessage;
}

} // namespace quillon
