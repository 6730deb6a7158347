/*
 * Runs the repository against a temporary store and reads rows back through the database itself,
 * so what was written is judged apart from what the repository answered. Calls return a Result,
 * and a failed one carries an exception object whose type, message and user wording are checked.
 * The fixture tests cover validation, derived titles, updates, deletes, usage counts and a broken
 * foreign key. The last two tests do without the fixture: one needs a database that cannot open,
 * the other only the function that turns a store error into a phrase.
 */
#include "data/repositories/promptrepository.h"

#include "await.h"
#include "data/database/databaseerrors.h"
#include "tempdatabase.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace quillon;

namespace {

struct RepositoryTest : ::testing::Test
{
    test::TempDatabase store;
    // Must stay below store: members are built in declaration order and this one is built from
    // store.database, then destroyed before it.
    PromptRepository repository{store.database};

    // Goes past the repository, so an empty list shows that no row was written, not merely that an
    // error was returned.
    QList<Prompt> allPrompts() { return test::await(store.database.getAllPrompts()); }
};

} // namespace

TEST_F(RepositoryTest, RejectsInvalidInputBeforeWritingAnything)
{
    struct Case
    {
        const char *name;
        QString content;
        QString title;
        QString message;
        QString field;
    };
    // Each length is one past its limit: 50001 against 50000, 201 against 200. The first row
    // breaks two rules at once and so fixes their order, content before title; its spaces and
    // newlines also show that whitespace alone counts as blank.
    const Case cases[] = {
        {"blank content wins over a long title", QStringLiteral("  \n \n"), QString(201, 'x'), "Content cannot be empty", "content"},
        {"content over the limit", QString(50001, 'c'), QString(), "Content must be 50000 characters or less", "content"},
        {"title over the limit", QStringLiteral("ok"), QString(201, 't'), "Title must be 200 characters or less", "title"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = test::await(repository.createPrompt(c.content, c.title));
        ASSERT_TRUE(result.isFailure());
        const auto *error = dynamic_cast<const ValidationException *>(&result.error());
        // The cast gives null for any other exception type, and the assertion ends the test before
        // the pointer is used.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->userMessage(), c.message);
        EXPECT_EQ(error->field(), c.field);
    }
    EXPECT_TRUE(allPrompts().isEmpty());
}

TEST_F(RepositoryTest, GivesUntitledPromptsATitleFromTheirFirstLine)
{
    struct Case
    {
        const char *name;
        QString content;
        QString title;
    };
    const QString line50 = QString(50, 'a');
    // 46 + 5 = 51 characters, one too many. The title keeps the first 47, up to the "c", and adds
    // three dots, which makes 50 again; the distinct last letters show exactly where the cut
    // falls.
    const QString line51 = QString(46, 'b') + QStringLiteral("cdefg");
    const Case cases[] = {
        {"blank first line", QStringLiteral("\nThe real text is below"), QStringLiteral("Untitled")},
        {"first line trimmed", QStringLiteral("   Summarise this  \nmore"), QStringLiteral("Summarise this")},
        {"exactly fifty", line50 + QStringLiteral("\nrest"), line50},
        {"fifty-one is cut", line51, QString(46, 'b') + QStringLiteral("c...")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = test::await(repository.createPrompt(c.content, QString()));
        ASSERT_TRUE(id.isSuccess()) << qPrintable(id.toString());
        const auto stored = test::await(store.database.getPrompt(id.value()));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->title, c.title);
        // Trimming and cutting apply to the title alone: the content keeps its leading spaces and
        // line breaks.
        EXPECT_EQ(stored->content, c.content);
    }
}

// An empty title is replaced only on creation; an update stores it as given, so a user can clear a
// title.
TEST_F(RepositoryTest, UpdateKeepsAnEmptyTitleAndStampsTheTime)
{
    const qint64 id = test::await(repository.createPrompt(QStringLiteral("Draft an email"), QStringLiteral("Email"))).value();
    Prompt prompt = *test::await(store.database.getPrompt(id));
    // Without this step the creation time could equal the expected update time, and the last check
    // would pass even if the update stamped nothing.
    store.clock->advanceSeconds(3600);

    prompt.title.clear();
    const auto updated = test::await(repository.updatePrompt(prompt));

    ASSERT_TRUE(updated.isSuccess());
    EXPECT_TRUE(updated.value());
    const Prompt stored = *test::await(store.database.getPrompt(id));
    EXPECT_EQ(stored.title, QString());
    EXPECT_EQ(stored.updatedAt, store.clock->now());
}

TEST_F(RepositoryTest, DeleteAndUsageAnswerWithValues)
{
    const qint64 id = test::await(repository.createPrompt(QStringLiteral("Translate"), QStringLiteral("T"))).value();

    const auto usage = test::await(repository.incrementUsage(id));
    EXPECT_TRUE(usage.isSuccess());
    EXPECT_EQ(test::await(store.database.getPrompt(id))->usageCount, 1);

    EXPECT_EQ(test::await(repository.deletePrompt(id)), Result<int>::success(1));
    // An unknown id is no failure: the value is the number of rows deleted, here 0.
    EXPECT_EQ(test::await(repository.deletePrompt(9999)), Result<int>::success(0));
}

TEST_F(RepositoryTest, StoreFailuresBecomeDatabaseExceptions)
{
    // A folder that does not exist breaks the foreign key.
    const auto created = test::await(repository.createPrompt(QStringLiteral("Plan a trip"), QStringLiteral("Trip"), 4242));
    ASSERT_TRUE(created.isFailure());
    const auto *error = dynamic_cast<const DatabaseException *>(&created.error());
    ASSERT_NE(error, nullptr);
    // No cause follows the phrase, because a foreign key error has none to offer the user; compare
    // the store that cannot open, where one is appended.
    EXPECT_EQ(error->userMessage(), QStringLiteral("Failed to save prompt"));
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("Failed to create prompt: "))) << qPrintable(error->message());
    // The original store error stays attached for diagnosis.
    EXPECT_NE(error->innerError(), nullptr);
    EXPECT_TRUE(allPrompts().isEmpty());
}

TEST(PromptRepository, EveryOperationReportsAStoreThatCannotOpen)
{
    QTemporaryDir dir;
    // A folder where the database file should be: SQLite cannot open it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("quillon.db")));
    // Construction happens outside any Result, so the failure to open has to surface in the
    // operations below, in each of them.
    AppDatabase database(dir.filePath(QStringLiteral("quillon.db")), std::make_shared<test::FakeClock>());
    PromptRepository repository(database);
    Prompt prompt;
    prompt.id = 1;
    prompt.content = QStringLiteral("x");

    const QString cause = QStringLiteral(": the library file cannot be opened");
    // Each Result is a temporary that ends with its initialiser; the shared pointer keeps its
    // error alive for the loop.
    const std::pair<QString, std::shared_ptr<const AppException>> outcomes[] = {
        {QStringLiteral("Failed to save prompt") + cause, test::await(repository.createPrompt(QStringLiteral("x"), QString())).errorPointer()},
        {QStringLiteral("Failed to update prompt") + cause, test::await(repository.updatePrompt(prompt)).errorPointer()},
        {QStringLiteral("Failed to delete prompt") + cause, test::await(repository.deletePrompt(1)).errorPointer()},
        {QStringLiteral("Failed to update usage") + cause, test::await(repository.incrementUsage(1)).errorPointer()},
    };
    for (const auto &[userMessage, error] : outcomes) {
        SCOPED_TRACE(qPrintable(userMessage));
        ASSERT_NE(dynamic_cast<const DatabaseException *>(error.get()), nullptr);
        EXPECT_EQ(error->userMessage(), userMessage);
    }
}

TEST(PromptRepository, FailuresNameTheirCauseInTheUsersWords)
{
    // The auto parameter keeps the concrete type. make_exception_ptr copies by static type, so a
    // base class parameter would slice the error and lose what the cause is chosen by.
    const auto cause = [](auto error) { return storeFailureCause(std::make_exception_ptr(error)); };
    const auto sqlite = [](int code) { return SqliteError(code, QStringLiteral("raw")); };
    EXPECT_EQ(cause(sqlite(SQLITE_FULL)), QStringLiteral("the disk is full"));
    // This and SQLITE_IOERR_WRITE are extended result codes, which carry the primary code in their
    // low byte, so the mapping has to cope with more than primary codes.
    EXPECT_EQ(cause(sqlite(SQLITE_READONLY_DBMOVED)), QStringLiteral("Quillon may not write to the library file"));
    EXPECT_EQ(cause(sqlite(SQLITE_NOTADB)), QStringLiteral("the library file is damaged"));
    EXPECT_EQ(cause(sqlite(SQLITE_IOERR_WRITE)), QStringLiteral("the disk could not be read or written"));
    EXPECT_EQ(cause(ForeignDatabaseError(QStringLiteral("quillon.db"))), QStringLiteral("the library file belongs to another program"));
    // A fault of the program itself has nothing the user could do about it.
    EXPECT_EQ(cause(sqlite(SQLITE_CONSTRAINT_FOREIGNKEY)), std::nullopt);
    EXPECT_EQ(cause(std::runtime_error("other")), std::nullopt);
}
