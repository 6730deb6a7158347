#include "data/database/databaseerrors.h"

namespace quillon {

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

} // namespace quillon
