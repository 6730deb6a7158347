#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

namespace quillon {

/// One row of the folders table.
struct Folder
{
    /// The longest name the store accepts, in UTF-16 code units (what text fields count).
    static constexpr qsizetype maxNameLength = 100;

    qint64 id = 0;
    QString name;
    QDateTime createdAt;

    friend bool operator==(const Folder &, const Folder &) = default;
};

inline size_t qHash(const Folder &f, size_t seed = 0) noexcept
{
    return qHashMulti(seed, f.id, f.name, f.createdAt);
}

} // namespace quillon
