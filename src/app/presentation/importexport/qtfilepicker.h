#pragma once

#include "data/importexport/filepicker.h"

namespace quillon {

/// Qt's file dialog, shown without blocking: the palette keeps drawing while it is open. Where
/// the desktop gives Qt a native dialog (its platform theme), Qt shows that one instead.
class QtFilePicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString extension, QString suggestedName) override;
    QCoro::Task<std::optional<QString>> pickOpenFile(QString title, QStringList extensions) override;
};

} // namespace quillon
