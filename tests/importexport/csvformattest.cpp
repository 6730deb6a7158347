/*
 * Runs CSV text through the reader at three depths: splitting it into records, picking prompts out
 * of records by their column names, and giving a reason for rows that yield no prompt. Each test
 * walks a table of cases in one loop and prints the case's text or name on a mismatch.
 */
#include "core/importexport/csvformat.h"
#include "parsedprinters.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::csv;

namespace {

TEST(CsvRecords, followRfc4180)
{
    struct Case
    {
        const char *text;
        QList<QStringList> records;
    };
    // Blank lines give no record, but a quoted empty field on its own line gives one record with
    // one empty field. A comma at the end opens another field, so a,, has three. A quote inside a
    // field that did not start with one is plain text.
    const Case cases[] = {
        {"", {}},
        {"a,b\r\nc,d\r\n", {{u"a"_qs, u"b"_qs}, {u"c"_qs, u"d"_qs}}},
        {"a,b\nc,d", {{u"a"_qs, u"b"_qs}, {u"c"_qs, u"d"_qs}}},
        {"\"x, y\",\"say \"\"hi\"\"\"", {{u"x, y"_qs, u"say \"hi\""_qs}}},
        {"\"line1\r\nline2\",z", {{u"line1\r\nline2"_qs, u"z"_qs}}},
        {"a,,\n", {{u"a"_qs, QString(), QString()}}},
        {"\"\"\n\n\nb", {{QString()}, {u"b"_qs}}},
        {"ab\"c,d", {{u"ab\"c"_qs, u"d"_qs}}},
        {"\"open, never closed\nmore", {{u"open, never closed\nmore"_qs}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseRecords(QString::fromUtf8(c.text)), c.records) << c.text;
}

TEST(CsvPrompts, readTheNamedColumns)
{
    struct Case
    {
        const char *name;
        const char *text;
        QList<ParsedPrompt> prompts;
    };
    // The header decides which column is which, whatever its letter case or order, and unknown
    // columns such as for_devs are passed over. A tags column gives the folder its first non-empty
    // name, so ", design, ux" becomes design.
    const Case cases[] = {
        {"sharedCollection", "\xEF\xBB\xBF\"act\",\"prompt\",\"for_devs\"\n\"Linux Terminal\",\"I want you to act\nas a terminal\",\"TRUE\"\n",
         {ParsedPrompt{u"Linux Terminal"_qs, u"I want you to act\nas a terminal"_qs, std::nullopt}}},
        {"anyCaseWithFolder", "Content,TITLE,Folder\nbody,T, Work \n",
         {ParsedPrompt{u"T"_qs, u"body"_qs, u"Work"_qs}}},
        {"tagsGiveTheirFirstName", "title,content,tags\nT,body,\", design, ux\"\n",
         {ParsedPrompt{u"T"_qs, u"body"_qs, u"design"_qs}}},
        {"rowsWithoutTitleOrContentAreLeftOut", "title,prompt\n,body\nT,  \nshort\nT2,b2\n",
         {ParsedPrompt{u"T2"_qs, u"b2"_qs, std::nullopt}}},
        {"noKnownColumnsGiveNothing", "foo,bar\na,b\n", {}},
        {"lineBreaksInTitleAndFolderBecomeSpaces", "name,text,category\n\"two\r\nline\ntitle\",body,\"my\nfolder\"\n",
         {ParsedPrompt{u"two line title"_qs, u"body"_qs, u"my folder"_qs}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseCsv(QString::fromUtf8(c.text)), c.prompts) << c.name;
}

TEST(CsvPrompts, sayWhyEachRowIsLeftOut)
{
    struct Case
    {
        const char *name;
        const char *text;
        QStringList notImported;
        int prompts;
    };
    const Case cases[] = {
        {"allGood", "title,prompt\nT,body\n", {}, 1},
        {"tooFewFields", "title,prompt\nT\nT2,b2\n", {notImportedBecause::tooFewFields}, 1},
        {"noTitle", "title,prompt\n,body\n", {notImportedBecause::noTitle}, 0},
        {"noContent", "title,prompt\nT,  \n", {notImportedBecause::noContent}, 0},
        {"unterminatedQuote", "title,prompt\r\nT,body\r\nU,\"open\r\nV,swallowed\r\n",
         {notImportedBecause::unterminatedQuote(3)}, 1},
        {"unterminatedQuoteAfterALineBreakInAField", "title,prompt\nT,\"two\nlines\"\nU,\"open\n", {u"with an unterminated quote from line 4"_qs}, 1},
        {"blankLinesAreNoRows", "title,prompt\n\nT,body\n\n", {}, 1},
    };
    for (const Case &c : cases) {
        const ParsedFile read = readCsv(QString::fromUtf8(c.text));
        EXPECT_EQ(read.notImported, c.notImported) << c.name;
        EXPECT_EQ(read.prompts.size(), c.prompts) << c.name;
    }
}

} // namespace
