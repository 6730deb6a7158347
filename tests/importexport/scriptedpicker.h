#pragma once

#include "data/importexport/filepicker.h"

namespace quillon::test {

/// Answers every question with the path a test set (none: cancelled) and remembers what it was
/// asked.
class ScriptedPicker final : public FilePicker
{
public:
    std::optional<QString> answer;
    QString askedTitle;
    QStringList askedExtensions;
    QString askedSuggestedName;

    QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString extension, QString suggestedName) override
    {
        askedTitle = title;
        askedExtensions = QStringList{extension};
        askedSuggestedName = suggestedName;
        const std::optional<QString> copy = answer; // g++ 12 moves a member named in co_return
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString title, QStringList extensions) override
    {
        askedTitle = title;
        askedExtensions = extensions;
        const std::optional<QString> copy = answer; // g++ 12 moves a member named in co_return
        co_return copy;
    }
};

} // namespace quillon::test
