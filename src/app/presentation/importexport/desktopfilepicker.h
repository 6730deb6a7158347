#pragma once

#include "data/importexport/filepicker.h"

#include <memory>

namespace quillon {

/// The desktop's file chooser through its portal where one runs, else the picker given (Qt's
/// own dialog in the program).
class DesktopFilePicker final : public FilePicker
{
public:
    explicit DesktopFilePicker(std::shared_ptr<FilePicker> fallback);

    QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString extension, QString suggestedName) override;
    QCoro::Task<std::optional<QString>> pickOpenFile(QString title, QStringList extensions) override;

private:
    std::shared_ptr<FilePicker> m_fallback;
};

} // namespace quillon
