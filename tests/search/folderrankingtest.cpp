/*
 * Checks that rankFolders trims the query and ignores its case, puts better matches first, and
 * returns nothing for a blank query.
 */
#include "core/search/folderranking.h"

#include "rowids.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::idsOf;

TEST(FolderRanking, ListsMatchingFoldersBestFirst)
{
    const QList<Folder> folders = {
        {1, QStringLiteral("Archive"), {}},
        {2, QStringLiteral("Work/code"), {}},
        {3, QStringLiteral("Code"), {}},
        {4, QStringLiteral("Cooking"), {}},
        {5, QStringLiteral("Code"), {}},
    };
    struct Case
    {
        QString query;
        QList<qint64> expected;
    };
    const Case cases[] = {
        // "Code" is an exact start; "Work/code" starts a word later; "Cooking" has no "d".
        {QStringLiteral("code"), {3, 5, 2}},
        {QStringLiteral("  CO "), {3, 5, 4, 2}},
        {QStringLiteral("zz"), {}},
        {QStringLiteral(""), {}},
        {QStringLiteral(" \t "), {}},
    };
    // Folders 3 and 5 share the name "Code", so they tie and must come out in input order; for "
    // CO " both also rank above "Cooking", the longer name.
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.query));
        EXPECT_EQ(idsOf(rankFolders(c.query, folders)), c.expected);
    }
}

} // namespace
} // namespace quillon
