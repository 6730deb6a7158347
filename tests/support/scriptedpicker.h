#pragma once

#include "data/importexport/filepicker.h"

#include <QCoroTimer>

#include <chrono>

namespace quillon::test {

/// Answers every question with the path a test set (none: cancelled), after holding the answer
/// back while the test says so, and remembers what it was asked.
class ScriptedPicker final : public FilePicker
{
public:
    std::optional<QString> answer;
    bool holding = false;
    int questions = 0;
    QString askedTitle;
    QStringList askedExtensions;
    QString askedSuggestedName;

    QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString extension, QString suggestedName) override
    {
        askedTitle = title;
        askedExtensions = QStringList{extension};
        askedSuggestedName = suggestedName;
        return answerWhenReleased();
    }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString title, QStringList extensions) override
    {
        askedTitle = title;
        askedExtensions = extensions;
        return answerWhenReleased();
    }

private:
    QCoro::Task<std::optional<QString>> answerWhenReleased()
    {
        ++questions;
        while (holding)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        const std::optional<QString> copy = answer; // g++ 12 moves a member named in co_return
        co_return copy;
    }
};

} // namespace quillon::test
