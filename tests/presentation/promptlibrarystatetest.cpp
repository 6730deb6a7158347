/*
 * Drives PromptLibraryState over a temporary database and checks ranking, folder filters, search
 * telemetry and how it follows later writes. The fixture stores three prompts, then builds the
 * state and waits for its first delivery. Setting a query or folder re-ranks at once, so those
 * results are read directly; changes in the store arrive through the event loop and have to be
 * waited for.
 */
#include "presentation/providers/promptlibrarystate.h"

#include "recordingtelemetrysink.h"
#include "await.h"
#include "tempdatabase.h"

#include <QCoroTask>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Reduces a ranking to its titles in order, so one comparison checks both content and order.
QStringList titles(const RankedPrompts &prompts)
{
    QStringList out;
    for (qsizetype i = 0; i < prompts.size(); ++i)
        out << prompts.at(i).title;
    return out;
}

struct LibraryStateTest : ::testing::Test
{
    // Members are destroyed in reverse order, so the library goes before the telemetry sink and
    // the database it was built on.
    test::TempDatabase store;
    test::RecordingTelemetrySink telemetry;
    std::unique_ptr<PromptLibraryState> library;

    void SetUp() override
    {
        // The clock moves 60 seconds between prompts, giving each its own time. Polish prose ends
        // up 120 seconds old, Debug helper 60 and Meeting summary 0, which fixes the order
        // expected when there is no query.
        auto &db = store.database;
        const auto writing = test::await(db.getOrCreateFolder(QStringLiteral("Writing")));
        writingFolder = writing->id;
        test::await(db.createPrompt(QStringLiteral("Polish this paragraph for clarity"), writingFolder, QStringLiteral("Polish prose")));
        store.clock->advanceSeconds(60);
        test::await(db.createPrompt(QStringLiteral("Explain the stack trace"), std::nullopt, QStringLiteral("Debug helper")));
        store.clock->advanceSeconds(60);
        test::await(db.createPrompt(QStringLiteral("Summarise the meeting notes"), std::nullopt, QStringLiteral("Meeting summary")));

        library = std::make_unique<PromptLibraryState>(db, telemetry, store.clock);
        // Prompts and folders arrive separately, so both must be there before a test reads
        // value().
        waitUntil([&] { return library->filteredPrompts().hasValue() && library->folders().hasValue(); });
    }

    template<typename Predicate>
    void waitUntil(Predicate done)
    {
        // qWaitFor runs the event loop while it polls, which lets queued deliveries through. It
        // gives up after 5000 ms.
        ASSERT_TRUE(QTest::qWaitFor(done, 5000));
    }

    qint64 writingFolder = 0;
};

} // namespace

TEST_F(LibraryStateTest, RanksByQueryAndFolder)
{
    struct Case
    {
        const char *name;
        QString query;
        std::optional<qint64> folder;
        QStringList expected;
    };
    // No folder value means no folder filter, while unfiledFolder keeps prompts that have no
    // folder; that drops Polish prose, which sits in Writing. "stack trace" occurs in the content
    // of Debug helper but not in its title.
    const Case cases[] = {
        {"no query: frecency, newest use first", "", std::nullopt, {"Meeting summary", "Debug helper", "Polish prose"}},
        {"query on titles", "debug", std::nullopt, {"Debug helper"}},
        {"content-only match is listed", "stack trace", std::nullopt, {"Debug helper"}},
        {"blank query is no query", "   ", PromptLibraryState::unfiledFolder, {"Meeting summary", "Debug helper"}},
        {"unfiled only", "", PromptLibraryState::unfiledFolder, {"Meeting summary", "Debug helper"}},
        {"folder and query", "polish", std::nullopt, {"Polish prose"}},
        {"no match", "zzzz", std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The state lives on across the cases, so both inputs are set each time to overwrite the
        // previous ones.
        library->setActiveFolder(c.folder);
        library->setSearchQuery(c.query);
        EXPECT_EQ(titles(library->filteredPrompts().value()), c.expected);
    }
    library->setActiveFolder(writingFolder);
    // Clears the last query of the table, which would otherwise still match nothing.
    library->setSearchQuery(QString());
    EXPECT_EQ(titles(library->filteredPrompts().value()), QStringList{"Polish prose"});
}

TEST_F(LibraryStateTest, RecordsTimingForEveryRankedQueryOnly)
{
    library->setSearchQuery(QStringLiteral("d"));
    library->setSearchQuery(QStringLiteral("de"));
    library->setSearchQuery(QString());
    library->setSearchQuery(QStringLiteral("  "));

    // Four calls, two events: "d" and "de" are ranked, the empty and the blank query are not.
    EXPECT_EQ(telemetry.count(QStringLiteral("search_timing_recorded")), 2);
    EXPECT_EQ(telemetry.count(QStringLiteral("prompt_searched")), 2);
    // A fast ranking can take less than a millisecond, so zero is valid.
    EXPECT_GE(telemetry.events.first().properties.value("duration_ms").toLongLong(), 0);
}

TEST_F(LibraryStateTest, FoldersMatchOnlyANonBlankQuery)
{
    test::await(store.database.getOrCreateFolder(QStringLiteral("Work")));
    // Without this wait the search could run on a list that still lacks Work, and a single match
    // would prove nothing.
    waitUntil([&] { return library->folders().value().size() == 2; });

    // Lower-case "wri" has to find "Writing" and leave out "Work".
    library->setSearchQuery(QStringLiteral("wri"));
    ASSERT_EQ(library->folderSearchResults().size(), 1);
    EXPECT_EQ(library->folderSearchResults().first().name, QStringLiteral("Writing"));
    library->setSearchQuery(QStringLiteral(" "));
    EXPECT_TRUE(library->folderSearchResults().isEmpty());
}

TEST_F(LibraryStateTest, FollowsWritesToTheStore)
{
    // The counts are not part of what SetUp waits for.
    waitUntil([&] { return library->folderCounts().hasValue(); });
    EXPECT_EQ(library->folderCounts().value().value(writingFolder), 1);

    library->setSearchQuery(QStringLiteral("translate"));
    // The query is in place before the matching prompt exists and is not set again, so the new
    // entry must appear by re-ranking alone.
    EXPECT_TRUE(library->filteredPrompts().value().isEmpty());
    test::await(store.database.createPrompt(QStringLiteral("Translate to French"), writingFolder, QStringLiteral("Translate")));

    waitUntil([&] { return library->folderCounts().value().value(writingFolder) == 2; });
    // The new library is made ready off the UI thread; the list and its ranking change together.
    waitUntil([&] { return library->prompts().value().size() == 4; });
    EXPECT_EQ(titles(library->filteredPrompts().value()), QStringList{"Translate"});
}

TEST_F(LibraryStateTest, ABurstOfWritesEndsRankedOnTheNewestLibrary)
{
    library->setSearchQuery(QStringLiteral("note"));
    // Each write makes the store deliver the whole library again, faster than it is prepared.
    QList<qint64> added;
    for (int i = 0; i < 6; ++i)
        added << test::await(store.database.createPrompt(QStringLiteral("Take notes %1").arg(i), std::nullopt,
                                                         QStringLiteral("Notes %1").arg(i)));
    // Makes the first added prompt the one used last, which decides the order checked at the end.
    test::await(store.database.incrementUsage(added.first()));

    // A size of 9, the 3 from SetUp and the 6 added, is not enough: a library of that size can
    // arrive before the usage change. The usage count marks the newest one.
    waitUntil([&] {
        const QList<Prompt> &shown = library->prompts().value();
        return shown.size() == 9 && std::any_of(shown.begin(), shown.end(), [&](const Prompt &p) {
                   return p.id == added.first() && p.usageCount == 1;
               });
    });
    // Every prompt with "note" in it, the one just used first.
    const QStringList ranked = titles(library->filteredPrompts().value());
    // Six added prompts, plus Meeting summary, whose content mentions the meeting notes.
    ASSERT_EQ(ranked.size(), 7);
    EXPECT_EQ(ranked.first(), QStringLiteral("Notes 0"));
}

TEST_F(LibraryStateTest, PromptFolderFollowsMovesAndDeletes)
{
    // The oldest prompt is last in the list. The next line confirms that it is the one in the
    // folder.
    const Prompt polish = library->prompts().value().last();
    ASSERT_EQ(polish.folderId, writingFolder);
    // Fetched once and kept, so the later changes have to reach this same object.
    auto cell = library->promptFolder(polish.id);
    waitUntil([&] { return cell->folder().hasValue(); });
    EXPECT_EQ(cell->folder().value()->name, QStringLiteral("Writing"));

    test::await(store.database.renameFolder(writingFolder, QStringLiteral("Prose")));
    waitUntil([&] { return cell->folder().value() && cell->folder().value()->name == QStringLiteral("Prose"); });

    test::await(store.database.deleteFolder(writingFolder));
    // Two layers: hasValue() says an answer has arrived, and the empty optional inside it says the
    // prompt has no folder. Deleting the folder must give that answer and not an error.
    waitUntil([&] { return cell->folder().hasValue() && !cell->folder().value().has_value(); });
}
