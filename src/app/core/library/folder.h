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

/// A name from outside the program (a tag of an earlier version, an import file) as a folder
/// name: trimmed and, where it is longer than the store accepts, cut short rather than refused,
/// never splitting a surrogate pair.
[[nodiscard]] inline QString fittedFolderName(const QString &name)
{
    QString fitted = name.trimmed();
    if (fitted.size() > Folder::maxNameLength) {
        qsizetype cut = Folder::maxNameLength;
        if (fitted.at(cut - 1).isHighSurrogate())
            --cut;
        fitted = fitted.left(cut).trimmed();
    }
    return fitted;
}

inline size_t qHash(const Folder &f, size_t seed = 0) noexcept
{
    return qHashMulti(seed, f.id, f.name, f.createdAt);
}

} // namespace quillon
