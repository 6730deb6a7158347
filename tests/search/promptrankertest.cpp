/*
 * Checks PromptRanker in two ways: against hand-computed orders for small libraries, and against
 * the plain reference ranker on about 2000 generated prompts. For the second, a test feeds Edit
 * values to apply(), which changes the query, folder, library or clock and then calls
 * expectSameOrder(). One ranker lives through the whole test, so a result it wrongly carried over
 * from an earlier step shows up as a different order.
 */
#include "core/search/promptranker.h"

#include "fakeclock.h"
#include "generatedlibrary.h"
#include "referenceranker.h"

#include <gtest/gtest.h>

#include <random>

namespace quillon {
namespace {

using test::idsOf;

Prompt makePrompt(qint64 id, const QString &title, const QString &content, int usageCount,
                  std::optional<qint64> folderId, const QDateTime &lastUsedAt)
{
    Prompt prompt;
    prompt.id = id;
    prompt.title = title;
    prompt.content = content;
    prompt.createdAt = lastUsedAt;
    prompt.updatedAt = lastUsedAt;
    prompt.lastUsedAt = lastUsedAt;
    prompt.usageCount = usageCount;
    prompt.folderId = folderId;
    return prompt;
}

TEST(PromptRanker, FiltersByFolderAndDropsNonMatches)
{
    const auto clock = std::make_shared<test::FakeClock>();
    const QDateTime now = clock->now();
    PromptRanker ranker(clock);
    ranker.setPrompts({
        makePrompt(1, QStringLiteral("Email reply"), QStringLiteral("Write a friendly reply"), 5, 1, now),
        makePrompt(2, QStringLiteral("Code review"), QStringLiteral("Review this diff"), 1, std::nullopt, now),
        makePrompt(3, QStringLiteral("Meeting notes"), QStringLiteral("Summarise notes"), 9, std::nullopt, now),
        makePrompt(4, QStringLiteral("Bug report"), QStringLiteral("Describe the bug"), 0, 2, now),
    });

    struct Case
    {
        QString query;
        std::optional<qint64> folder;
        QList<qint64> expected;
    };
    const Case cases[] = {
        // Without a query: frecency order (10, 6, 2, 1).
        {QString(), std::nullopt, {3, 1, 2, 4}},
        {QStringLiteral("  \t "), std::nullopt, {3, 1, 2, 4}},
        // -1 is "no folder".
        {QString(), -1, {3, 2}},
        {QString(), 1, {1}},
        {QString(), 99, {}},
        // Only the content has a "d...f...f".
        {QStringLiteral("diff"), std::nullopt, {2}},
        {QStringLiteral("  review "), -1, {2}},
        {QStringLiteral("review"), 1, {}},
        {QStringLiteral("zzz"), std::nullopt, {}},
    };
    // The same ranker answers all the cases in turn, so a result must not depend on the query or
    // folder asked before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(QStringLiteral("'%1' in folder %2")
                                    .arg(c.query)
                                    .arg(c.folder ? QString::number(*c.folder) : QStringLiteral("none"))));
        EXPECT_EQ(idsOf(ranker.rank(c.query, c.folder)), c.expected);
    }
}

// The three totals lie within 0.3 of each other, so a small change in a weight reorders them.
// Prompt 3 shows that only the better of title and content counts: with its title alone it would
// get 9.17 + 18 = 27.17 and stay last, and with both added it would get 46.98 and come first.
TEST(PromptRanker, RanksByTenTimesTheBestScorePlusFrecency)
{
    const auto clock = std::make_shared<test::FakeClock>();
    const QDateTime now = clock->now();
    PromptRanker ranker(clock);
    const QString none;
    ranker.setPrompts({
        // 10 x 11/3 + 1 = 37.67
        makePrompt(1, QStringLiteral("abc"), none, 0, std::nullopt, now),
        // 10 x 11/3/1.02 + 2 = 37.95
        makePrompt(2, QStringLiteral("abc-x"), none, 1, std::nullopt, now),
        // 10 x 6/3/1.01 + 18 = 37.80 from its content; its title scores only 3/3/1.09
        makePrompt(3, QStringLiteral("xxxaxxxbxxxc"), QStringLiteral("xabc"), 17, std::nullopt, now),
    });
    EXPECT_EQ(idsOf(ranker.rank(QStringLiteral("abc"), std::nullopt)), (QList<qint64>{2, 3, 1}));
}

// What a user does to the search field, applied one step at a time.
struct Edit
{
    // number is the count for Backspace, the position for Insert, the folder id for Folder and the
    // seconds for AdvanceClock; the other kinds ignore it.
    enum Kind { Type, Backspace, Paste, Insert, Folder, ChangeLibrary, AdvanceClock } kind;
    QString text;
    qint64 number = 0;
};

Edit type(const QString &text) { return {Edit::Type, text, 0}; }
Edit backspace(int count) { return {Edit::Backspace, {}, count}; }
Edit paste(const QString &text) { return {Edit::Paste, text, 0}; }
Edit insert(const QString &text, qsizetype at) { return {Edit::Insert, text, at}; }
Edit openFolder(qint64 folder) { return {Edit::Folder, {}, folder}; } // 0 for none
Edit changeLibrary() { return {Edit::ChangeLibrary, {}, 0}; }
Edit advanceClock(qint64 seconds) { return {Edit::AdvanceClock, {}, seconds}; }

// m_library, m_query, m_folder and m_clock hold the state both rankers must agree on. A change to
// m_library counts for m_ranker only once setPrompts has passed it on.
class RankerEquivalence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::LibraryShape shape;
        shape.count = 2000;
        shape.titleMin = 3;
        shape.titleMax = 60;
        shape.contentMin = 0;
        shape.contentMax = 400;
        shape.hugeLength = 4000;
        test::LibraryGenerator generator(7);
        m_library = generator.library(shape, m_clock->now());
        // Exact copies under new ids rank equal to their originals and must stay behind them.
        for (qsizetype i = 0; i < 30; ++i) {
            Prompt copy = m_library[i];
            // Generated ids run from 1 to 2000 and those added by mutateLibrary start above
            // 20'000, so ids stay unique and a swapped tie shows in the compared id lists.
            copy.id = 10'000 + i;
            m_library.append(copy);
        }
        m_ranker.setPrompts(m_library);
    }

    // Checks the ranker against the reference after every single keystroke of the edit.
    void apply(const Edit &edit)
    {
        switch (edit.kind) {
        case Edit::Type:
            for (const QChar c : edit.text) {
                // A QChar is one UTF-16 unit, so an emoji is ranked once with only its high
                // surrogate in the query and again when complete.
                m_query.append(c);
                expectSameOrder();
            }
            return;
        case Edit::Backspace:
            // Stops at an empty query, so backspace(30) on 15 characters removes 15 and checks 15
            // times.
            for (qint64 i = 0; i < edit.number && !m_query.isEmpty(); ++i) {
                m_query.chop(1);
                expectSameOrder();
            }
            return;
        case Edit::Paste:
            m_query = edit.text;
            break;
        case Edit::Insert:
            // QString::insert pads with spaces when the position lies past the end, so the
            // position is capped at the query's length.
            m_query.insert(std::min<qsizetype>(edit.number, m_query.size()), edit.text);
            break;
        case Edit::Folder:
            m_folder = edit.number == 0 ? std::nullopt : std::optional<qint64>(edit.number);
            break;
        case Edit::ChangeLibrary:
            mutateLibrary();
            break;
        case Edit::AdvanceClock:
            // setPrompts is not called here, so the ranker has to take the new time from the
            // clock. Frecency shrinks while the match score stays: a prompt just used for the 17th
            // time falls from 18 to 9 points in a day and can drop behind a better match.
            m_clock->advanceSeconds(edit.number);
            break;
        }
        expectSameOrder();
    }

    // Edits, uses, removes and adds prompts, as the store's stream would deliver them.
    void mutateLibrary()
    {
        // The counter times a different factor picks each index, so repeated calls reach different
        // prompts in a repeatable way. The first call on 2030 prompts edits index 37, rewrites 29,
        // lower-cases 53, uses 11, refiles 71 and removes 101. One prompt goes and one comes, so
        // the size stays the same.
        ++m_libraryChanges;
        const QDateTime now = m_clock->now();
        Prompt &edited = m_library[m_libraryChanges * 37 % m_library.size()];
        edited.title = QStringLiteral("Bullet jukebox ") + edited.title;
        edited.updatedAt = now;
        Prompt &rewritten = m_library[m_libraryChanges * 29 % m_library.size()];
        rewritten.content = QStringLiteral("Quartz notes: ") + rewritten.content.toUpper();
        // Lower-casing a title keeps what it matches but can change its score: "İ" grows from one
        // unit to two, and the length penalty counts the title as stored.
        Prompt &retitledToLower = m_library[m_libraryChanges * 53 % m_library.size()];
        retitledToLower.title = retitledToLower.title.toLower();
        Prompt &used = m_library[m_libraryChanges * 11 % m_library.size()];
        used = used.copyWith(now, now, used.usageCount + 1);
        Prompt &refiled = m_library[m_libraryChanges * 71 % m_library.size()];
        refiled.folderId = refiled.folderId ? std::nullopt : std::optional<qint64>(3);
        // The references above must be finished with by now, as removing and inserting can move
        // the elements they refer to.
        m_library.removeAt(m_libraryChanges * 101 % m_library.size());
        m_library.insert(m_libraryChanges * 7 % m_library.size(),
                         makePrompt(20'000 + m_libraryChanges, QStringLiteral("Quartz bullet list"),
                                    QStringLiteral("Turn these notes into bullets"), 2, 3, now));
        m_ranker.setPrompts(m_library);
    }

    void expectSameOrder()
    {
        // The reference gets the same untrimmed query and the same time, so trimming and decay are
        // compared as well.
        const QList<qint64> expected =
            idsOf(test::reference::rank(m_library, m_query, m_folder, m_clock->now()));
        const QList<qint64> actual = idsOf(m_ranker.rank(m_query, m_folder));
        ++m_checks;
        if (actual == expected)
            return;
        // If one list is the start of the other, first ends at the shorter size. Reporting a
        // position keeps the message short, as the lists can hold some 2000 ids.
        qsizetype first = 0;
        while (first < std::min(actual.size(), expected.size()) && actual[first] == expected[first])
            ++first;
        ADD_FAILURE() << "query '" << m_query.toStdString() << "' in folder "
                      << (m_folder ? *m_folder : 0) << ": " << actual.size() << " ranked, "
                      << expected.size() << " expected, first difference at " << first;
    }

    std::shared_ptr<test::FakeClock> m_clock = std::make_shared<test::FakeClock>();
    // Must be declared after m_clock, which its initialiser reads. Sharing the clock keeps the
    // ranker and the reference at the same time.
    PromptRanker m_ranker{m_clock};
    QList<Prompt> m_library;
    QString m_query;
    std::optional<qint64> m_folder;
    int m_libraryChanges = 0;
    int m_checks = 0;
};

TEST_F(RankerEquivalence, ScriptedEditsGiveTheReferenceOrder)
{
    // Each step starts from the query, folder, library and time the earlier ones left. For
    // example, the insert at 4 turns "  PyThOn" into "  PyxThOn", and the next one at 0 makes the
    // two leading spaces, trimmed until then, part of the query.
    const Edit script[] = {
        type(QStringLiteral("summarise the notes ")),
        backspace(9),
        type(QStringLiteral("code")),
        backspace(30),
        type(QStringLiteral("  PyThOn")),
        insert(QStringLiteral("x"), 4), // inside the query: only earlier matches can match
        insert(QStringLiteral("t"), 0),
        paste(QStringLiteral("review")),
        paste(QStringLiteral("revxiew")),
        paste(QStringLiteral("qqqqzz")),
        backspace(6),
        // Lower-casing that changes length or crosses surrogate pairs, typed unit by unit.
        type(QStringLiteral("İstanbul")),
        paste(QString()),
        type(QStringLiteral("istanbul straße ΕΛΛ 😀 𐐨")),
        paste(QString()),
        type(QStringLiteral("𐐀𐐁")),
        paste(QString()),
        // Folder switches while a query stands, and with none.
        type(QStringLiteral("bullet")),
        openFolder(-1),
        openFolder(3),
        backspace(2),
        type(QStringLiteral("let")),
        openFolder(0),
        // The library changes mid-word and time passes between keystrokes.
        paste(QStringLiteral("bul")),
        changeLibrary(),
        type(QStringLiteral("let jukebox")),
        advanceClock(3 * 24 * 3600),
        backspace(4),
        openFolder(3),
        changeLibrary(),
        type(QStringLiteral("bull")),
        paste(QString()),
        changeLibrary(),
        advanceClock(5 * 3600),
        openFolder(0),
        type(QStringLiteral("quartz")),
    };
    for (const Edit &edit : script)
        apply(edit);
    // Typing and deleting check once per character, so a few dozen edits give more than 150
    // checks; a lower count would mean that keystrokes went unchecked.
    EXPECT_GT(m_checks, 150);
}

TEST_F(RankerEquivalence, RandomEditSessionsGiveTheReferenceOrder)
{
    // Fragments of the library's own words, so most queries match something for a while.
    const QStringList fragments = {
        QStringLiteral("pro"), QStringLiteral("mpt "), QStringLiteral("re"), QStringLiteral("view"),
        QStringLiteral("c"), QStringLiteral("od"), QStringLiteral("e-"), QStringLiteral("_"),
        QStringLiteral(". "), QStringLiteral("S"), QStringLiteral("tra"), QStringLiteral("ße"),
        QStringLiteral("İ"), QStringLiteral("ü"), QStringLiteral("z"), QStringLiteral("/"),
        QStringLiteral("q"), QStringLiteral("BUG"), QStringLiteral(" "), QStringLiteral("😀"),
    };
    std::mt19937 random(11);
    const auto below = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int session = 0; session < 25; ++session) {
        SCOPED_TRACE(session);
        // Only the query and folder start afresh; library, clock and ranker carry over from one
        // session to the next.
        apply(paste(QString()));
        // About one session in four opens a folder from -1 to 7, where 0 again means no filter.
        apply(openFolder(below(4) == 0 ? below(9) - 1 : 0));
        for (int step = 0; step < 8; ++step) {
            // Cases 0 to 2 each take about one step in eight and typing takes the other five, so
            // the query tends to grow.
            switch (below(8)) {
            case 0:
                apply(backspace(1 + below(3)));
                break;
            case 1:
                // The + 1 lets the position equal the query's length, which inserts at the end,
                // and gives below() a valid range when the query is empty.
                apply(insert(fragments[below(static_cast<int>(fragments.size()))],
                             below(static_cast<int>(m_query.size()) + 1)));
                break;
            case 2:
                if (below(4) == 0)
                    apply(changeLibrary());
                else
                    apply(advanceClock(below(48 * 3600)));
                break;
            default:
                apply(type(fragments[below(static_cast<int>(fragments.size()))]));
                break;
            }
        }
    }
}

} // namespace
} // namespace quillon
