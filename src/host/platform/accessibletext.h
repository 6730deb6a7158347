#pragma once

#include <QString>

#include <optional>

namespace quillon::host {

/// Other applications' text as their accessibility interface exposes it.
class AccessibleText
{
public:
    virtual ~AccessibleText() = default;

    /// The text selected in the focused element of the application running as process pid;
    /// none when it exposes no focused text, no selection, or no accessibility at all.
    [[nodiscard]] virtual std::optional<QString> focusedSelection(qint64 pid) = 0;
};

} // namespace quillon::host
