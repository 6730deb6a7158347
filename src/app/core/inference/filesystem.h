#pragma once

#include <QString>

namespace quillon {

/// The two questions the model loader asks about a model file before handing it to llama.cpp.
class Filesystem
{
public:
    virtual ~Filesystem() = default;

    [[nodiscard]] virtual bool fileExists(const QString &path) const = 0;
    /// Length in bytes; only meaningful for a file that exists.
    [[nodiscard]] virtual qint64 fileSize(const QString &path) const = 0;
};

/// The local disk.
class DefaultFilesystem final : public Filesystem
{
public:
    [[nodiscard]] bool fileExists(const QString &path) const override;
    [[nodiscard]] qint64 fileSize(const QString &path) const override;
};

} // namespace quillon
