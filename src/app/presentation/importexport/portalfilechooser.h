#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quillon {

/// The desktop's own file chooser, reached through the desktop portal on the session bus
/// (org.freedesktop.portal.FileChooser): the dialog the user knows from every other application,
/// and the one a sandboxed session lets through.
class PortalFileChooser
{
public:
    struct Answer
    {
        enum class Status { chosen, cancelled, unavailable };
        Status status = Status::unavailable;
        QString path;
    };

    /// Unavailable when no portal answers, or when it could not show its dialog: the caller
    /// then asks in its own way.
    [[nodiscard]] static QCoro::Task<Answer> openFile(QString title, QStringList extensions);
    [[nodiscard]] static QCoro::Task<Answer> saveFile(QString title, QString extension, QString suggestedName);
};

} // namespace quillon
