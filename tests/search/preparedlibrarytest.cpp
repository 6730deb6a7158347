#include "core/search/preparedlibrary.h"

#include "fakeclock.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

Prompt prompt(qint64 id, const QString &title, const QString &content, int usageCount = 0)
{
    Prompt p;
    p.id = id;
    p.title = title;
    p.content = content;
    p.lastUsedAt = test::FakeClock().now();
    p.usageCount = usageCount;
    return p;
}

// What the store delivers after a write: every text read anew into strings of its own.
QList<Prompt> readAgain(QList<Prompt> prompts)
{
    for (Prompt &p : prompts) {
        p.title = QString(p.title.constData(), p.title.size());
        p.content = QString(p.content.constData(), p.content.size());
    }
    return prompts;
}

bool shares(const QString &a, const QString &b)
{
    return a.constData() == b.constData();
}

// A delivery prepared against the previous library takes over what is unchanged, strings and
// all, so the copies the store just read are released where the preparation runs.
TEST(PreparedLibrary, ReusesTheTextOfUnchangedPromptsAndMapsThemToTheirPlaceBefore)
{
    const auto basis = PreparedLibrary::prepare(
        {prompt(1, QStringLiteral("Email Reply"), QStringLiteral("Write A reply")),
         prompt(2, QStringLiteral("Code review"), QStringLiteral("Review this diff")),
         prompt(3, QStringLiteral("Notes"), QStringLiteral("Summarise"))},
        nullptr);
    EXPECT_EQ(basis->entries()[0].lowerTitle, QStringLiteral("email reply"));
    EXPECT_EQ(basis->entries()[0].sameTextInBasis, -1);
    EXPECT_EQ(basis->basisSerial(), 0u);

    // Prompt 2 used and moved to the front, 3 retitled, 1 gone, 4 new.
    QList<Prompt> delivered = readAgain(basis->prompts());
    delivered[1].usageCount = 5;
    delivered[2].title = QStringLiteral("Meeting Notes");
    delivered = {delivered[1], delivered[2], prompt(4, QStringLiteral("New"), QStringLiteral("Fresh"))};
    const auto next = PreparedLibrary::prepare(delivered, basis);

    EXPECT_EQ(next->basisSerial(), basis->serial());
    EXPECT_NE(next->serial(), basis->serial());
    struct Expected
    {
        qsizetype sameTextInBasis;
        bool sharesTitle;
        bool sharesContent;
        QString lowerTitle;
    };
    const Expected expected[] = {
        {1, true, true, QStringLiteral("code review")},
        {-1, false, true, QStringLiteral("meeting notes")}, // only its title changed
        {-1, false, false, QStringLiteral("new")},
    };
    for (qsizetype i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Prompt &p = next->prompts()[i];
        const PreparedLibrary::Entry &entry = next->entries()[size_t(i)];
        EXPECT_EQ(entry.sameTextInBasis, expected[i].sameTextInBasis);
        EXPECT_EQ(entry.lowerTitle, expected[i].lowerTitle);
        const qsizetype before = p.id == 2 ? 1 : 2;
        EXPECT_EQ(shares(p.title, basis->prompts()[before].title), expected[i].sharesTitle);
        EXPECT_EQ(shares(p.content, basis->prompts()[before].content), expected[i].sharesContent);
        EXPECT_EQ(p, delivered[i]);
    }
    EXPECT_EQ(next->entries()[0].usageCount, 5);
}

} // namespace
} // namespace quillon
