/*
 * Checks the limits that PromptValidator sets on prompt text: content must hold something besides
 * whitespace and at most 50000 UTF-16 units, while a title may be empty but not exceed 200. Pairs
 * of cases sit on both sides of each limit.
 */
#include "core/utils/promptvalidator.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(PromptValidator, ContentAndTitleLimits)
{
    struct Case
    {
        const char *name;
        ValidationResult result;
        std::optional<QString> expectedError;
    };
    // The title of 199 letters plus two blanks counts 201 and fails, though trimming would bring
    // it down to 199.
    const Case cases[] = {
        {"blank content", PromptValidator::validateContent(QStringLiteral(" \n\t \n")), QStringLiteral("Content cannot be empty")},
        {"content at the limit", PromptValidator::validateContent(QString(50000, QLatin1Char('a'))), std::nullopt},
        {"content over the limit", PromptValidator::validateContent(QString(50001, QLatin1Char('a'))),
         QStringLiteral("Content must be 50000 characters or less")},
        // Lengths are UTF-16 code units: 25,000 emoji are 50,000 units.
        {"surrogate pairs count twice", PromptValidator::validateContent(QString::fromUtf8("😀").repeated(25001)),
         QStringLiteral("Content must be 50000 characters or less")},
        {"empty title", PromptValidator::validateTitle(QString()), std::nullopt},
        {"title at the limit", PromptValidator::validateTitle(QString(200, QLatin1Char('t'))), std::nullopt},
        {"title over the limit", PromptValidator::validateTitle(QString(201, QLatin1Char('t'))),
         QStringLiteral("Title must be 200 characters or less")},
        {"title is not trimmed", PromptValidator::validateTitle(QString(199, QLatin1Char('t')) + QStringLiteral("  ")),
         QStringLiteral("Title must be 200 characters or less")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.isValid, !c.expectedError.has_value());
        // Compares optionals, so a valid result must carry no message at all, not even an empty
        // one.
        EXPECT_EQ(c.result.errorMessage, c.expectedError);
    }
}
