#pragma once

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace quillon {

/// Where the file dialogs open: the user's documents folder (XDG_DOCUMENTS_DIR), or the home
/// folder where that does not exist. Left to itself a dialog opens in the working directory,
/// which for a program the desktop started is "/".
[[nodiscard]] inline QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace quillon
