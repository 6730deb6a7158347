#pragma once

#include "core/library/folder.h"

#include <QList>
#include <QString>

namespace quillon {

/// Folders whose name fuzzy-matches the trimmed query, best first; equal scores keep their order
/// in `folders`. An empty or blank query gives none, so the palette shows no folder section.
[[nodiscard]] QList<Folder> rankFolders(const QString &query, const QList<Folder> &folders);

} // namespace quillon
