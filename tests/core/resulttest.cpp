/*
 * Covers Result, which holds either a value or an error, together with the exceptions it carries.
 * Values come back out through fold, which takes the error handler first and the success handler
 * second. The remaining tests fix equality, hashing, the text forms and the link from an exception
 * to its cause.
 */
#include "core/errors/result.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(Result, FoldCallsTheHandlerOfItsVariant)
{
    const auto ok = Result<int>::success(7);
    const auto failed = Result<int>::failure(DatabaseException(QStringLiteral("disk full"), QStringLiteral("Failed to save prompt")));

    EXPECT_EQ(ok.fold([](const AppException &) { return -1; }, [](int v) { return v; }), 7);
    EXPECT_EQ(failed.fold([](const AppException &e) { return e.userMessage(); }, [](int) { return QString(); }),
              QStringLiteral("Failed to save prompt"));
    // A Result without a value type calls its success handler with no argument.
    EXPECT_EQ(Result<>::success().fold([](const AppException &) { return 0; }, [] { return 1; }), 1);
}

TEST(Result, FailuresAreEqualOnlyWithTheVerySameError)
{
    const auto a = Result<int>::failure(ApiException(QStringLiteral("x"), QStringLiteral("y")));
    const auto b = Result<int>::failure(ApiException(QStringLiteral("x"), QStringLiteral("y")));
    // Built from the pointer that a already holds, so both share one error object; b has the same
    // texts but an object of its own.
    const auto aAgain = Result<int>::failure(a.errorPointer());

    EXPECT_NE(a, b);
    EXPECT_EQ(a, aAgain);
    // Equal results must hash alike, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(a), qHash(aAgain));
    EXPECT_EQ(Result<int>::success(3), Result<int>::success(3));
    EXPECT_NE(Result<int>::success(3), Result<int>::success(4));
}

TEST(Result, TextForms)
{
    struct Case
    {
        QString actual;
        QString expected;
    };
    // The text shows the technical message and leaves out the user message, here "u". A field name
    // is appended only when one was given.
    const Case cases[] = {
        {Result<int>::success(42).toString(), QStringLiteral("Success(42)")},
        {Result<QString>::success(QStringLiteral("hi")).toString(), QStringLiteral("Success(hi)")},
        {Result<>::success().toString(), QStringLiteral("Success(null)")},
        {Result<int>::failure(DatabaseException(QStringLiteral("locked"), QStringLiteral("u"))).toString(),
         QStringLiteral("Failure(DatabaseException: locked)")},
        {ValidationException(QStringLiteral("Title must be 200 characters or less"), QStringLiteral("u"), QStringLiteral("title")).toString(),
         QStringLiteral("ValidationException: Title must be 200 characters or less (field: title)")},
        {ValidationException(QStringLiteral("bad"), QStringLiteral("u")).toString(), QStringLiteral("ValidationException: bad")},
        {ApiException(QStringLiteral("timeout"), QStringLiteral("u")).toString(), QStringLiteral("ApiException: timeout")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(AppException, KeepsTheCauseAndDescribesIt)
{
    const auto cause = std::make_exception_ptr(std::runtime_error("database is locked"));
    const DatabaseException e(QStringLiteral("Failed to create prompt: database is locked"), QStringLiteral("Failed to save prompt"), cause);

    // Exception pointers compare equal when they refer to the same exception object, so this shows
    // that the cause is kept and not rebuilt.
    EXPECT_EQ(e.innerError(), cause);
    EXPECT_EQ(describeError(cause), QStringLiteral("database is locked"));
    EXPECT_STREQ(e.what(), "DatabaseException: Failed to create prompt: database is locked");
}
