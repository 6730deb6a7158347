/*
 * Checks prompts before they reach the database and turns exceptions from it into failure results.
 * Creating and updating validate first, so rejected input never touches the store; deleting and
 * counting usage go straight to it. Each store call follows one pattern: await inside a try block,
 * keep any exception, then build the failure after the handler.
 */
#include "data/repositories/promptrepository.h"

#include "core/utils/promptvalidator.h"
#include "data/database/appdatabase.h"
#include "data/database/databaseerrors.h"

#include <QDebug>

namespace quillon {

namespace {

// Content is checked before the title, and the first failing check wins.
std::optional<ValidationException> validate(const QString &content, const QString &title)
{
    // The same message serves as both texts of the exception, and the last argument names the
    // field that failed.
    if (auto check = PromptValidator::validateContent(content); !check.isValid)
        return ValidationException(*check.errorMessage, *check.errorMessage, QStringLiteral("content"));
    if (auto check = PromptValidator::validateTitle(title); !check.isValid)
        return ValidationException(*check.errorMessage, *check.errorMessage, QStringLiteral("title"));
    return std::nullopt;
}

// The user reads the cause where it is one they can act on; the log keeps SQLite's own words.
DatabaseException storeFailure(const QString &action, const QString &userMessage, std::exception_ptr error)
{
    // Both values go into one arg call, so a percent sequence inside the error text is not taken
    // for a placeholder.
    const QString message = QStringLiteral("Failed to %1: %2").arg(action, describeError(error));
    qDebug().noquote() << message;
    return DatabaseException(message, withStoreFailureCause(userMessage, error), error);
}

} // namespace

PromptRepository::PromptRepository(AppDatabase &database) : m_database(database) {}

QString PromptRepository::generateTitle(const QString &content)
{
    // Only the text before the first newline counts: content that starts with an empty line
    // becomes "Untitled" even when later lines have words.
    const QString firstLine = content.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (firstLine.isEmpty())
        return QStringLiteral("Untitled");
    if (firstLine.size() <= generatedTitleLength)
        return firstLine;
    // The dots count towards the limit: a line of 60 characters keeps 47 and gains 3, making 50.
    return firstLine.left(generatedTitleLength - 3) + QStringLiteral("...");
}

// The parameters are taken by value because they must live in the coroutine's frame while the
// database call is suspended.
QCoro::Task<Result<qint64>> PromptRepository::createPrompt(QString content, QString title, std::optional<qint64> folderId)
{
    if (auto invalid = validate(content, title))
        co_return Result<qint64>::failure(std::move(*invalid));
    // Runs after validation, so the validator sees the title as the user left it, and a generated
    // title is not checked.
    if (title.isEmpty())
        title = generateTitle(content);

    std::exception_ptr error;
    try {
        co_return Result<qint64>::success(co_await m_database.createPrompt(content, folderId, title));
    } catch (...) {
        // The pointer keeps the exception alive once the handler ends, for storeFailure to
        // describe and attach.
        error = std::current_exception();
    }
    co_return Result<qint64>::failure(storeFailure(QStringLiteral("create prompt"), QStringLiteral("Failed to save prompt"), error));
}

QCoro::Task<Result<bool>> PromptRepository::updatePrompt(Prompt prompt)
{
    if (auto invalid = validate(prompt.content, prompt.title))
        co_return Result<bool>::failure(std::move(*invalid));

    std::exception_ptr error;
    try {
        co_return Result<bool>::success(co_await m_database.updatePrompt(prompt));
    } catch (...) {
        error = std::current_exception();
    }
    co_return Result<bool>::failure(storeFailure(QStringLiteral("update prompt"), QStringLiteral("Failed to update prompt"), error));
}

QCoro::Task<Result<int>> PromptRepository::deletePrompt(qint64 id)
{
    std::exception_ptr error;
    try {
        co_return Result<int>::success(co_await m_database.deletePrompt(id));
    } catch (...) {
        error = std::current_exception();
    }
    co_return Result<int>::failure(storeFailure(QStringLiteral("delete prompt"), QStringLiteral("Failed to delete prompt"), error));
}

QCoro::Task<Result<>> PromptRepository::incrementUsage(qint64 id)
{
    std::exception_ptr error;
    try {
        co_await m_database.incrementUsage(id);
        // Reached only when the awaited call did not throw; it gives no value to pass on.
        co_return Result<>::success();
    } catch (...) {
        error = std::current_exception();
    }
    co_return Result<>::failure(storeFailure(QStringLiteral("increment usage"), QStringLiteral("Failed to update usage"), error));
}

} // namespace quillon
