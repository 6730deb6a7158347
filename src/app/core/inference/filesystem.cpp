#include "core/inference/filesystem.h"

#include <QFileInfo>

namespace quillon {

bool DefaultFilesystem::fileExists(const QString &path) const
{
    // A directory of the model's name is no model file.
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

qint64 DefaultFilesystem::fileSize(const QString &path) const
{
    return QFileInfo(path).size();
}

} // namespace quillon
