#pragma once

#include <QString>

#include <optional>

namespace quillon {

struct ValidationResult
{
    bool isValid = true;
    std::optional<QString> errorMessage;

    static const ValidationResult valid;
    static ValidationResult invalid(QString message) { return {false, std::move(message)}; }
};

/// The limits a prompt must keep. Lengths are UTF-16 code units, as text fields count them.
class PromptValidator final
{
public:
    static constexpr qsizetype maxContentLength = 50000;
    static constexpr qsizetype maxTitleLength = 200;

    [[nodiscard]] static ValidationResult validateContent(const QString &content);
    /// An empty title is valid: the repository generates one. Titles are not trimmed here.
    [[nodiscard]] static ValidationResult validateTitle(const QString &title);
};

} // namespace quillon
