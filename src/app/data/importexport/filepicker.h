#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillon {

/// Asks the user for a file to write or read. No answer (cancelled) is std::nullopt.
class FilePicker
{
public:
    virtual ~FilePicker() = default;

    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString extension,
                                                                           QString suggestedName) = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> pickOpenFile(QString title, QStringList extensions) = 0;
};

} // namespace quillon
