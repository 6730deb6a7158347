#pragma once

#include "core/errors/appexception.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace quillon {

/// A stored installed-model record that lacks a member or holds one of the wrong type.
class InstalledModelFormatException final : public AppException
{
public:
    /// member: the JSON key at fault; problem: what is wrong with it.
    InstalledModelFormatException(QString member, const QString &problem);

    [[nodiscard]] const QString &member() const { return m_member; }

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("InstalledModelFormatException"); }

private:
    QString m_member;
};

/// The model file that is installed, as kept under the "installed_model" preference.
/// Equality and hashing cover all six fields; times compare as instants.
struct InstalledModel
{
    QString modelId;
    QString installPath;
    QDateTime installedAt;
    QDateTime lastVerifiedAt;
    qint64 bytes = 0;
    QString sha256;

    /// Keys model_id, install_path, installed_at, last_verified_at, bytes, sha256; times as
    /// ISO-8601 UTC with milliseconds, ending in "Z".
    [[nodiscard]] QJsonObject toJson() const;

    /// Reads every member with its type; times may carry any offset and are returned in UTC.
    /// Throws InstalledModelFormatException naming the first member that is missing or mistyped.
    [[nodiscard]] static InstalledModel fromJson(const QJsonObject &json);

    friend bool operator==(const InstalledModel &, const InstalledModel &) = default;
};

inline size_t qHash(const InstalledModel &m, size_t seed = 0) noexcept
{
    return qHashMulti(seed, m.modelId, m.installPath, m.installedAt, m.lastVerifiedAt, m.bytes, m.sha256);
}

} // namespace quillon
