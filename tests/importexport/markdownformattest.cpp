/*
 * Pins the Markdown import and export of prompts to exact texts. A table of cases feeds
 * parseMarkdown one text each and compares the prompts it returns, while the export tests compare
 * the written text or read it back and expect the same prompts. Further tests cover the result
 * messages, the length limits, line endings and the reasons given for blocks that were not
 * imported. The tests share helpers but no state, so they can run in any order.
 */
#include "core/importexport/markdownformat.h"
#include "parsedprinters.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::markdown;

namespace {

// Reads both texts as UTF-8, so umlauts, emoji and Japanese in the literals arrive intact. Leaving
// out the folder gives std::nullopt, which is a different value from an empty folder name.
ParsedPrompt prompt(const char *title, const char *content, std::optional<QString> folder = std::nullopt)
{
    return ParsedPrompt{QString::fromUtf8(title), QString::fromUtf8(content), std::move(folder)};
}

// The name becomes the last part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores, as gtest demands.
struct ParseCase
{
    const char *name;
    const char *text;
    QList<ParsedPrompt> expected;
};

// Adds nothing to the fixture. It gives the table a suite to attach to, so each case runs and
// fails as a test of its own.
class ParseMarkdown : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseMarkdown, readsTheBlocks)
{
    // The whole list is compared, so a missing, extra or reordered prompt fails just as a wrong
    // field does.
    EXPECT_EQ(parseMarkdown(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// A line of exactly three dashes ends a block: "before\n---\nafter" under "# A" gives A with
// "before", and "after" is dropped because its block has no title line. Header lines count only
// directly below the title and in one order. "Tags: design" then "Folder: Work" consumes both and
// the folder is Work, but with Folder first the Tags line is already content. Of "Tags: , design,
// ux" the first name that is not empty, design, becomes the folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMarkdown,
    ::testing::Values(
        ParseCase{"empty", "", {}},
        ParseCase{"twoBlocksOneInAFolder",
                  "# First\nFolder: Work\n\nline one\nline two\n\n---\n\n# Second\n\nbody\n",
                  {prompt("First", "line one\nline two", u"Work"_qs), prompt("Second", "body")}},
        ParseCase{"contentLineOfDashesSplitsAndTheRestHasNoTitle",
                  "# A\n\nbefore\n---\nafter\n",
                  {prompt("A", "before")}},
        ParseCase{"partAfterADashLineKeepsATitleLineItHolds",
                  "# A\n\nbefore\n---\n# B\n\nafter\n",
                  {prompt("A", "before"), prompt("B", "after")}},
        ParseCase{"folderLineAfterTheBlankLineIsContent",
                  "# A\n\nFolder: Work\nmore\n",
                  {prompt("A", "Folder: Work\nmore")}},
        ParseCase{"titleWithOnlyBlankLinesBelowIsDropped", "# A\n\n   \n\n", {}},
        ParseCase{"blockWithoutTitleLineIsDropped", "just text\n---\n# B\n\nb\n", {prompt("B", "b")}},
        ParseCase{"emptyTitleIsDropped", "# \n\ncontent\n", {}},
        ParseCase{"linesBeforeTheTitleAreIgnored", "intro\n\n# T\n\nbody", {prompt("T", "body")}},
        ParseCase{"titleAndFolderAreTrimmed", "#   T  \nFolder:   Work  \n\nbody", {prompt("T", "body", u"Work"_qs)}},
        ParseCase{"blankFolderLineIsConsumedWithoutFolder", "# T\nFolder:   \n\nbody", {prompt("T", "body")}},
        ParseCase{"legacyTagsGiveTheFirstNonEmptyName", "# T\nTags: , design, ux\n\nbody",
                  {prompt("T", "body", u"design"_qs)}},
        ParseCase{"legacyTagsWithoutNamesAreConsumed", "# T\nTags: , ,\n\nbody", {prompt("T", "body")}},
        ParseCase{"tagsAfterAFolderLineAreContent", "# T\nFolder: Work\nTags: design\n\nbody",
                  {prompt("T", "Tags: design\n\nbody", u"Work"_qs)}},
        ParseCase{"tagsThenFolderTakesTheFolderLine", "# T\nTags: design\nFolder: Work\n\nbody",
                  {prompt("T", "body", u"Work"_qs)}},
        ParseCase{"bodyWithoutBlankLineStartsAtTheFirstOtherLine", "# T\nbody right away\nmore",
                  {prompt("T", "body right away\nmore")}},
        ParseCase{"trailingWhitespaceOfContentIsTrimmed", "# T\n\n  indented\n\nend  \n\n",
                  {prompt("T", "  indented\n\nend")}},
        ParseCase{"onlyALineOfExactlyThreeDashesSeparates", "# T\n\na\n----\n --- \nb",
                  {prompt("T", "a\n----\n --- \nb")}},
        ParseCase{"unicodeIsKept", "# Überschrift 🎉\nFolder: Ärger\n\n日本語\n",
                  {prompt("Überschrift 🎉", "日本語", u"Ärger"_qs)}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(ParsePromptSection, isOneBlockOfThePlainForm)
{
    EXPECT_EQ(parsePromptSection(u"# T\nFolder: F\n\nbody"_qs), prompt("T", "body", u"F"_qs));
    // A block without a title line gives std::nullopt, not a prompt with an empty title, so the
    // result has to be checked before use.
    EXPECT_EQ(parsePromptSection(u"no title"_qs), std::nullopt);
}

TEST(BuildMarkdownExport, writesThePlainFormByteForByte)
{
    // No prompts give no text at all, not even a newline. QString compares null and empty as
    // equal, so either would pass.
    EXPECT_EQ(buildMarkdownExport({}), QString());
    // This is the text of the twoBlocksOneInAFolder case above, so reading and writing are held to
    // one form. A prompt without a folder gets no Folder line, and the separator stands only
    // between blocks, not after the last.
    EXPECT_EQ(buildMarkdownExport({prompt("First", "line one\nline two", u"Work"_qs), prompt("Second", "body")}),
              u"# First\nFolder: Work\n\nline one\nline two\n\n---\n\n# Second\n\nbody\n"_qs);
}

// Id 7 is in the folder list and becomes "Work". Id 99 is not, and its prompt is still exported,
// just without a folder, exactly like the one that never had an id.
TEST(BuildMarkdownExport, mapsFolderIdsToNamesAndLeavesOutMissingOnes)
{
    const QList<Folder> folders{Folder{.id = 7, .name = u"Work"_qs, .createdAt = {}}};
    const auto stored = [](qint64 id, const char *title, std::optional<qint64> folderId) {
        Prompt prompt;
        prompt.id = id;
        prompt.title = QString::fromUtf8(title);
        // Derived from the title, "a" giving "A", so swapped fields or mixed-up prompts would show
        // in the comparison.
        prompt.content = prompt.title.toUpper();
        prompt.folderId = folderId;
        return prompt;
    };
    const QList<Prompt> prompts{stored(1, "a", 7), stored(2, "b", 99), stored(3, "c", std::nullopt)};
    EXPECT_EQ(exportedPrompts(prompts, folders),
              (QList<ParsedPrompt>{prompt("a", "A", u"Work"_qs), prompt("b", "B"), prompt("c", "C")}));
}

// Every prompt comes back as it was; the exact form is used only for what the plain form would
// change on the way back.
TEST(BuildMarkdownExport, carriesEveryPromptAndUsesTheExactFormOnlyWhenNeeded)
{
    struct Case
    {
        ParsedPrompt prompt;
        // Whether the export has to start with exactFormMarker. The marker stands once at the
        // start of the text, so a single prompt that needs it decides the form for the whole
        // export.
        bool needsExactForm;
    };
    // The plain form splits at a dash line, trims titles and the end of the content, and drops a
    // block with an empty title, so those prompts need the exact form. The last three do not:
    // content is kept from the line after the first blank one, where "Folder: x" is ordinary text,
    // and "\---" is not a separator.
    const Case cases[] = {
        {prompt("dashes", "before\n---\nafter"), true},
        {prompt("dashes first", "---\nafter"), true},
        {prompt("dashes last", "before\n---"), true},
        {prompt("escaped-looking", "\\---\n\\\\---\n---"), true},
        {prompt("trailing space", "text   "), true},
        {prompt("trailing lines", "text\n\n\n"), true},
        {prompt("  padded title  ", "text"), true},
        {prompt("", "untitled content"), true},
        {prompt("leading blank lines", "\n\ntext"), false},
        {prompt("folder-like content", "Folder: x\nTags: y\n# z", u"Work"_qs), false},
        {prompt("lone backslash line", "\\---"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prompt.title.toStdString());
        // The second prompt shows where the first one ends: a content split too early or running
        // on into the next block would change the list.
        const QList<ParsedPrompt> prompts{c.prompt, prompt("next", "n")};
        const QString text = buildMarkdownExport(prompts);
        EXPECT_EQ(text.startsWith(exactFormMarker), c.needsExactForm) << text.toStdString();
        EXPECT_EQ(parseMarkdown(text), prompts) << text.toStdString();
    }
}

TEST(BuildMarkdownExport, exactFormOnlyEscapesDashLines)
{
    // A dash line gets one backslash in front, and a line that already has backslashes before its
    // dashes gets one more, so the reader can take away exactly one: "---" is written as "\---",
    // and "\---" as "\\---". Without the second rule both would read back alike. The space after
    // "b" is kept.
    EXPECT_EQ(buildMarkdownExport({prompt("T", "a\n---\n\\---\nb ")}),
              QString(exactFormMarker) + u"\n# T\n\na\n\\---\n\\\\---\nb \n"_qs);
}

TEST(ImportResultMessage, namesTheFileWhatChangedAndWhatElseHappened)
{
    struct Case
    {
        // Designated initialisers have to follow the order in which ImportResult declares its
        // members; a count that is left out counts as zero in the message.
        ImportResult result;
        const char *message;
    };
    const QString file = u"x.md"_qs;
    // The message opens with the first of these that is not zero: imported prompts, replaced
    // prompts, created folders; otherwise it says nothing was imported. The rest follows the
    // semicolon in the order replaced, skipped, not imported, folders. So 3 replaced comes after
    // the semicolon beside 2 imported, but opens the message when nothing was imported. Equal
    // reasons are counted together: three entries, two of them the same, give "3 not imported (2
    // without content, 1 with too few fields)".
    const Case cases[] = {
        {{.imported = 1, .fileName = file}, "Imported 1 prompt from x.md"},
        {{.imported = 3, .skipped = 1, .foldersCreated = 1, .fileName = file},
         "Imported 3 prompts from x.md; 1 skipped (already in the library), 1 folder imported"},
        {{.imported = 2, .skipped = 4, .replaced = 3, .foldersCreated = 2, .fileName = file},
         "Imported 2 prompts from x.md; 3 replaced, 4 skipped (already in the library), 2 folders imported"},
        {{.skipped = 5, .fileName = file}, "Nothing imported from x.md; 5 skipped (already in the library)"},
        {{.replaced = 1, .fileName = file}, "Replaced 1 prompt from x.md"},
        {{.skipped = 1, .replaced = 2, .fileName = file}, "Replaced 2 prompts from x.md; 1 skipped (already in the library)"},
        {{.skipped = 2, .foldersCreated = 1, .fileName = file},
         "Imported 1 folder from x.md; 2 skipped (already in the library)"},
        {{.imported = 1, .skipped = 1, .foldersCreated = 1, .notImported = {u"with too few fields"_qs}, .fileName = file},
         "Imported 1 prompt from x.md; 1 skipped (already in the library), 1 not imported (1 with too few fields), "
         "1 folder imported"},
        {{.skipped = 1, .notImported = {u"without content"_qs, u"with too few fields"_qs, u"without content"_qs}, .fileName = file},
         "Nothing imported from x.md; 1 skipped (already in the library), 3 not imported (2 without content, 1 with too few fields)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(importResultMessage(c.result), QString::fromUtf8(c.message));
        // Ties the flag to the wording: a result that only created a folder counts as a change,
        // and its message starts with "Imported 1 folder".
        EXPECT_EQ(c.result.changedNothing(), QString::fromUtf8(c.message).startsWith(u"Nothing"_qs)) << c.message;
    }
}

// The message carries the file name alone, without its folders, and a count of 1 takes the
// singular.
TEST(ExportResultMessage, namesTheCountAndTheFile)
{
    EXPECT_EQ(exportResultMessage({.path = u"/home/ada/Documents/prompts.md"_qs, .promptCount = 12}),
              u"Exported 12 prompts to prompts.md"_qs);
    EXPECT_EQ(exportResultMessage({.path = u"/tmp/one.md"_qs, .promptCount = 1}), u"Exported 1 prompt to one.md"_qs);
}

// The forms' limits: content up to 50000 and titles up to 200 UTF-16 code units.
TEST(PromptLimits, leaveOutWhatTheFormsWouldRefuse)
{
    const QString longest = QString(50000, u'c');
    const QString title = QString(200, u't');
    // The first prompt sits on both limits at once and stays. The second has 50001 units of
    // content, the third a title of 201, and the last only whitespace as content, which counts as
    // none. The reason at the end stands for one found earlier, while the file was read.
    const ParsedFile file{{ParsedPrompt{title, longest, std::nullopt}, ParsedPrompt{u"T"_qs, longest + u'c', std::nullopt},
                           ParsedPrompt{title + u't', u"c"_qs, std::nullopt}, ParsedPrompt{QString(191, u't'), u"c"_qs, std::nullopt},
                           ParsedPrompt{u"Blank"_qs, u" \n "_qs, std::nullopt}},
                          {notImportedBecause::noTitle}};

    const ParsedFile kept = withinPromptLimits(file);

    EXPECT_EQ(kept.prompts, (QList<ParsedPrompt>{file.prompts[0], file.prompts[3]}));
    // New reasons are added behind those the file brought along, in the order of the refused
    // prompts: noTitle was there before, then come prompts 1, 2 and 4.
    EXPECT_EQ(kept.notImported, (QStringList{notImportedBecause::noTitle, notImportedBecause::contentTooLong,
                                             notImportedBecause::titleTooLong, notImportedBecause::noContent}));
}

// One library, written with each line ending a file may carry, reads back the same; the exact
// form too (its marker line ends in CRLF or CR then).
TEST(ReadMarkdown, readsEveryLineEnding)
{
    // The first library fits the plain form. The second needs the exact one for its dash line,
    // padded title and trailing spaces, so both forms meet both endings.
    const QList<QList<ParsedPrompt>> libraries = {
        {prompt("First", "line one\nline two", u"Work"_qs), prompt("Second", "body")},
        {prompt("Rule", "above\n---\nbelow"), prompt("  Spaced  ", "kept  ")},
    };
    for (const QList<ParsedPrompt> &library : libraries) {
        const QString written = buildMarkdownExport(library);
        for (const char *ending : {"\r\n", "\r"}) {
            QString converted = written;
            // Changes the line breaks inside the contents too, and the comparison below still
            // expects "\n" there, so reading has to turn every ending back.
            converted.replace(u'\n', QString::fromLatin1(ending));
            const ParsedFile read = readMarkdown(converted);
            // The ending is shown in hex, 0d0a or 0d, because a raw carriage return would garble
            // the failure message.
            EXPECT_EQ(read.prompts, library) << QByteArray(ending).toHex().constData() << '\n' << written.toStdString();
            EXPECT_TRUE(read.notImported.isEmpty());
        }
    }
}

TEST(ReadMarkdown, theExactFormKeepsCarriageReturnsOfAContent)
{
    // Here the file's own lines end in "\n", so the carriage returns are part of the content and
    // must survive, the one at the very end included.
    const QList<ParsedPrompt> library = {prompt("Pasted", "from\r\nelsewhere\r")};
    EXPECT_EQ(parseMarkdown(buildMarkdownExport(library)), library);
}

TEST(ReadMarkdown, saysWhyABlockWithTextIsNoPrompt)
{
    // Four blocks: text without a title line, a title with only blank lines below, an empty block
    // and a proper prompt. The empty block holds nothing that could be lost, so it gives no
    // reason, and two reasons remain.
    const ParsedFile read = readMarkdown(u"intro text\n---\n# Title only\n\n \n---\n\n---\n# T\n\nbody"_qs);
    EXPECT_EQ(read.prompts, QList<ParsedPrompt>{prompt("T", "body")});
    EXPECT_EQ(read.notImported, (QStringList{notImportedBecause::noTitle, notImportedBecause::noContent}));
}

TEST(ImportMode, labelsAndDescriptions)
{
    EXPECT_EQ(importModeLabel(ImportMode::skipDuplicates), u"Skip duplicates"_qs);
    EXPECT_EQ(importModeDescription(ImportMode::skipDuplicates), u"Skip prompts that already exist"_qs);
    EXPECT_EQ(importModeLabel(ImportMode::replaceExisting), u"Replace existing"_qs);
    EXPECT_EQ(importModeDescription(ImportMode::replaceExisting), u"Update existing prompts with imported data"_qs);
    EXPECT_EQ(importModeLabel(ImportMode::importAsNew), u"Import as new"_qs);
    EXPECT_EQ(importModeDescription(ImportMode::importAsNew), u"Create new prompts even if duplicates exist"_qs);
}

} // namespace
