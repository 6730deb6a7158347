/*
 * Checks a prompt's texts against the limits, giving either the shared valid result or the message
 * for the first rule broken.
 */
#include "core/utils/promptvalidator.h"

namespace quillon {

const ValidationResult ValidationResult::valid{};

ValidationResult PromptValidator::validateContent(const QString &content)
{
    // Trimmed for this test only; the length below counts surrounding whitespace too.
    if (content.trimmed().isEmpty())
        return ValidationResult::invalid(QStringLiteral("Content cannot be empty"));
    if (content.size() > maxContentLength)
        return ValidationResult::invalid(QStringLiteral("Content must be 50000 characters or less"));
    return ValidationResult::valid;
}

ValidationResult PromptValidator::validateTitle(const QString &title)
{
    if (title.size() > maxTitleLength)
        return ValidationResult::invalid(QStringLiteral("Title must be 200 characters or less"));
    return ValidationResult::valid;
}

} // namespace quillon
