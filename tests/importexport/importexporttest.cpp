/*
 * Runs imports and exports end to end, from files in a temporary folder through the service into a
 * real database and back. A scripted picker stands in for the user's choice of file and a fake
 * clock for the time, so messages, suggested names and timestamps can be compared exactly. Most
 * checks read the library back as plain rows and compare them in store order. Tests that swap the
 * database build a service of their own, since a service is tied to the database it was
 * constructed with.
 */
#include "core/importexport/markdownformat.h"
#include "data/database/appdatabase.h"
#include "data/database/sqliteconnection.h"
#include "data/importexport/importexportservice.h"
#include "await.h"
#include "fakeclock.h"
#include "parsedprinters.h"
#include "scriptedpicker.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// What a test compares of a stored prompt. Ids and timestamps are left out and the folder is held
// by name, so expected rows can be written by hand.
struct Row
{
    QString title;
    QString content;
    std::optional<QString> folder;
    int usageCount = 0;

    friend bool operator==(const Row &, const Row &) = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to print rows when a
    // comparison fails.
    friend void PrintTo(const Row &row, std::ostream *out)
    {
        *out << '{' << row.title.toStdString() << " | " << row.content.toStdString() << " | "
             << row.folder.value_or(u"-"_qs).toStdString() << " | used " << row.usageCount << '}';
    }
};

// Builds a row from UTF-8 literals. A null folder means no folder at all, which is not the same as
// a folder with an empty name.
Row row(const char *title, const char *content, const char *folder = nullptr, int usageCount = 0)
{
    return Row{QString::fromUtf8(title), QString::fromUtf8(content),
               folder ? std::optional<QString>(QString::fromUtf8(folder)) : std::nullopt, usageCount};
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT macros return without a value and so do not compile in
    // a function that returns one. If the file cannot be opened, the failure is recorded and the
    // result is empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A failed ASSERT leaves only this helper, not the test that called it. The file is closed on
// return, so its bytes are written out before the service reads it.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Gives each test its own folder, database, clock, picker and service. The order of the members
// matters: the database path comes from the folder, and the service is built from the database,
// picker and clock. Destruction runs the other way, so the database is closed before its folder is
// removed.
class ImportExport : public ::testing::Test
{
protected:
    [[nodiscard]] QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    /// Adds a prompt through the store, as the app does, used the given number of times.
    qint64 add(const Row &prompt)
    {
        std::optional<qint64> folderId;
        if (prompt.folder)
            folderId = await(db->getOrCreateFolder(*prompt.folder))->id;
        const qint64 id = await(db->createPrompt(prompt.content, folderId, prompt.title));
        // Usage is built up one call at a time, so the prompt also gets a last-used time from the
        // clock as it would in the app.
        for (int i = 0; i < prompt.usageCount; ++i)
            await(db->incrementUsage(id));
        return id;
    }

    // Reads a library back in the order getAllPrompts gives, which the expected lists rely on.
    // Folder ids are turned into names through a map; an id without a folder would show up as an
    // empty name and so differ from a prompt with no folder.
    [[nodiscard]] QList<Row> rows(AppDatabase &store)
    {
        QHash<qint64, QString> names;
        for (const Folder &folder : await(store.getAllFolders()))
            names.insert(folder.id, folder.name);
        QList<Row> result;
        for (const Prompt &p : await(store.getAllPrompts()))
            result.append(Row{p.title, p.content,
                              p.folderId ? std::optional<QString>(names.value(*p.folderId)) : std::nullopt,
                              p.usageCount});
        return result;
    }
    [[nodiscard]] QList<Row> rows() { return rows(*db); }

    // Answers the picker's question in advance, then imports with the fixture's service. The
    // answer stays set for later questions, and the file need not exist, which the failure tests
    // use.
    [[nodiscard]] Result<ImportResult> importFile(const QString &file, ImportMode mode)
    {
        picker.answer = file;
        return await(service.importFromFile(mode));
    }

    [[nodiscard]] Result<ExportResult> exportFile(const QString &file)
    {
        picker.answer = file;
        return await(service.exportToFile());
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(path("quillon.db"), clock);
    ScriptedPicker picker;
    ImportExportService service{*db, picker, *clock};
};

// One import mode with the counts, message and library it must lead to. The result carries no file
// name, since that is the same for each mode and the test fills it in.
struct ModeCase
{
    const char *name;
    ImportMode mode;
    ImportResult result;
    const char *message;
    QList<Row> library;
};

class ImportModes : public ImportExport, public ::testing::WithParamInterface<ModeCase>
{
};

// The library holds a prompt twice (the first, used and in Work, is "the first match"); the file
// repeats a new prompt with its folder in another letter case, and moves another into "work".
TEST_P(ImportModes, treatDuplicatesAsTheModeSays)
{
    // These three rows are the starting library, and their order decides which A is the first
    // match. The file then brings A without a folder, C twice, and B with a folder.
    add(row("A", "a", "Work", 3));
    add(row("B", "b"));
    add(row("A", "a"));
    writeText(path("in.md"), "# A\n\na\n\n---\n\n# C\nFolder: new\n\nc\n\n---\n\n# C\nFolder: NEW\n\nc\n\n---\n\n"
                             "# B\nFolder: work\n\nb\n");

    const Result<ImportResult> result = importFile(path("in.md"), GetParam().mode);

    ASSERT_TRUE(result.isSuccess()) << result.toString().toStdString();
    ImportResult expected = GetParam().result;
    expected.fileName = u"in.md"_qs;
    EXPECT_EQ(result.value(), expected);
    EXPECT_EQ(importResultMessage(result.value()), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(rows(), GetParam().library);
}

// Traces the four prompts of the file. Skipping imports the first C and skips A, B and the second
// C, which already matches the one just imported: 1 and 3. Replacing takes the first A out of
// Work, because the file names no folder for it, but keeps its 3 uses; the second C replaces the
// first and B moves to Work. Importing as new adds all 4. One folder is created each time, as NEW
// finds new and work finds Work.
INSTANTIATE_TEST_SUITE_P(
    Modes, ImportModes,
    ::testing::Values(
        ModeCase{"skipDuplicates",
                 ImportMode::skipDuplicates,
                 {.imported = 1, .skipped = 3, .foldersCreated = 1},
                 "Imported 1 prompt from in.md; 3 skipped (already in the library), 1 folder imported",
                 {row("A", "a", "Work", 3), row("B", "b"), row("A", "a"), row("C", "c", "new")}},
        ModeCase{"replaceExisting",
                 ImportMode::replaceExisting,
                 {.imported = 1, .replaced = 3, .foldersCreated = 1},
                 "Imported 1 prompt from in.md; 3 replaced, 1 folder imported",
                 {row("A", "a", nullptr, 3), row("B", "b", "Work"), row("A", "a"), row("C", "c", "new")}},
        ModeCase{"importAsNew",
                 ImportMode::importAsNew,
                 {.imported = 4, .foldersCreated = 1},
                 "Imported 4 prompts from in.md; 1 folder imported",
                 {row("A", "a", "Work", 3), row("B", "b"), row("A", "a"), row("A", "a"), row("C", "c", "new"),
                  row("C", "c", "new"), row("B", "b", "Work")}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(ImportExport, replaceKeepsTheHistoryOfTheReplacedPrompt)
{
    const qint64 id = add(row("A", "a", "Work", 2));
    const Prompt before = *await(db->getPrompt(id));
    // Moves time on between adding and importing, so a timestamp that was kept can be told from
    // one that was rewritten.
    clock->advanceSeconds(3600);
    writeText(path("in.md"), "# A\n\na\n");

    ASSERT_TRUE(importFile(path("in.md"), ImportMode::replaceExisting).isSuccess());

    const Prompt after = *await(db->getPrompt(id));
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(after.lastUsedAt, before.lastUsedAt);
    EXPECT_EQ(after.usageCount, 2);
    // Only the update time moves, by exactly the hour the clock was advanced.
    EXPECT_EQ(after.updatedAt, before.updatedAt.addSecs(3600));
    // The file's A has no Folder line, and replacing takes that over too: the prompt leaves Work.
    EXPECT_EQ(after.folderId, std::nullopt);
}

TEST_F(ImportExport, exportWritesTheLibraryInStoreOrderAndReplacesTheFile)
{
    add(row("First", "line one\nline two", "Work"));
    add(row("Second", "body"));
    writeText(path("out.md"), "an older export, longer than the new one will be");

    const Result<ExportResult> result = exportFile(path("out.md"));

    ASSERT_TRUE(result.isSuccess()) << result.toString().toStdString();
    EXPECT_EQ(result.value(), (ExportResult{.path = path("out.md"), .promptCount = 2}));
    EXPECT_EQ(exportResultMessage(result.value()), u"Exported 2 prompts to out.md"_qs);
    // Pins the exact bytes: a Folder line only where there is a folder, a separator between
    // prompts but none after the last, and one line break at the end.
    EXPECT_EQ(readBytes(path("out.md")), "# First\nFolder: Work\n\nline one\nline two\n\n---\n\n# Second\n\nbody\n");
    EXPECT_EQ(picker.askedTitle, u"Export Prompts"_qs);
    EXPECT_EQ(picker.askedExtensions, QStringList{u"md"_qs});
    // The date can be a fixed string because the service is given the fake clock.
    EXPECT_EQ(picker.askedSuggestedName, u"quillon-export-2026-03-01.md"_qs);
}

// Having nothing to export is a success that still writes a file, of zero bytes, and not an error.
TEST_F(ImportExport, anEmptyLibraryExportsAnEmptyFile)
{
    ASSERT_TRUE(exportFile(path("out.md")).isSuccess());
    EXPECT_EQ(readBytes(path("out.md")), QByteArray());
}

TEST_F(ImportExport, reimportingAnExportSkipsEverythingAndCreatesNoFolder)
{
    add(row("One", "first", "Work"));
    // Differs from the first prompt's folder only in letter case, so both land in one folder and
    // the import has to find it again by either spelling.
    add(row("Two", "second", "work"));
    add(row("Three", "third"));
    ASSERT_TRUE(exportFile(path("out.md")).isSuccess());

    const Result<ImportResult> result = importFile(path("out.md"), ImportMode::skipDuplicates);

    ASSERT_TRUE(result.isSuccess());
    EXPECT_TRUE(result.value().changedNothing());
    EXPECT_EQ(importResultMessage(result.value()), u"Nothing imported from out.md; 3 skipped (already in the library)"_qs);
    EXPECT_EQ(picker.askedTitle, u"Import Prompts"_qs);
    EXPECT_EQ(picker.askedExtensions, (QStringList{u"md"_qs, u"csv"_qs}));
}

TEST_F(ImportExport, failuresCarryTheirMessages)
{
    struct Case
    {
        const char *name;
        std::function<Result<>()> run;
        const char *message; // a prefix
        const char *userMessage;
    };
    // The first file has two entries that cannot be imported, text with no title and a title with
    // no content. The second has only a separator between blank lines, so it holds no entries at
    // all. Both fail, but the user gets a count of reasons only for the first.
    writeText(path("nothing.md"), "text without a title\n---\n# Title only\n\n\n");
    writeText(path("blank.md"), "\n---\n\n");
    // Carries just the error over, so that failed imports and exports, which have different value
    // types, fit the one type the table holds.
    const auto failureOf = [](const auto &result) -> Result<> { return Result<>::failure(result.errorPointer()); };
    // The lambdas run in the loop below and not while the table is built, so each sets the
    // picker's answer just before its own call. Messages are matched by prefix because the rest
    // depends on the underlying error, while the text for the user is compared whole.
    const Case cases[] = {
        {"export cancelled", [&] { picker.answer.reset(); return failureOf(await(service.exportToFile())); },
         "Export cancelled", "Export cancelled"},
        {"import cancelled", [&] { picker.answer.reset(); return failureOf(await(service.importFromFile())); },
         "Import cancelled", "Import cancelled"},
        {"no prompts", [&] { return failureOf(importFile(path("blank.md"), ImportMode::skipDuplicates)); },
         "No prompts found", "No prompts found in the file"},
        {"no prompt importable", [&] { return failureOf(importFile(path("nothing.md"), ImportMode::skipDuplicates)); },
         "No prompts found", "No prompt could be imported (1 without a title, 1 without content)"},
        {"unreadable file", [&] { return failureOf(importFile(path("missing.md"), ImportMode::skipDuplicates)); },
         "Failed to import: ", "Failed to import prompts"},
        {"unwritable place", [&] { return failureOf(exportFile(path("no-such-folder/out.md"))); },
         "Failed to export: ", "Failed to export prompts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<> result = c.run();
        ASSERT_TRUE(result.isFailure());
        EXPECT_TRUE(result.error().message().startsWith(QString::fromUtf8(c.message))) << result.error().message().toStdString();
        EXPECT_EQ(result.error().userMessage(), QString::fromUtf8(c.userMessage));
    }
}

// A failure part way leaves the file exactly as it was: the import is one transaction. The
// failures are real ones: a folder the database refuses (a trigger), after another folder was created, and
// a prompt the database refuses (a trigger), after other prompts were written.
TEST_F(ImportExport, aFailurePartWayLeavesTheLibraryByteForByte)
{
    add(row("Kept", "kept", "Work", 1));
    {
        // Triggers are stored in the database file itself, so they also act on the connections the
        // store opens later. The block closes this extra connection before any bytes are compared.
        SqliteConnection raw(path("quillon.db"));
        raw.exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON prompts WHEN NEW.title = 'boom' "
                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
        raw.exec("CREATE TRIGGER refuse_boom_folder BEFORE INSERT ON folders WHEN NEW.name = 'boom' "
                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    }
    // In the first file the folder Fresh is created before boom is refused. In the second, One is
    // inserted and Kept is replaced, losing its folder, before the prompt boom is refused. Both
    // therefore have earlier writes to undo.
    writeText(path("folder.md"), "# One\nFolder: Fresh\n\n1\n\n---\n\n# Two\nFolder: boom\n\n2\n");
    writeText(path("prompt.md"), "# One\nFolder: Fresh\n\n1\n\n---\n\n# Kept\n\nkept\n\n---\n\n# boom\n\n3\n");

    for (const char *file : {"folder.md", "prompt.md"}) {
        SCOPED_TRACE(file);
        // The store is closed before the file is read, here and after the import, so that both
        // readings see a database with no open connection and nothing still held outside the main
        // file.
        db.reset();
        const QByteArray before = readBytes(path("quillon.db"));
        db = std::make_unique<AppDatabase>(path("quillon.db"), clock);
        // The fixture's own service was built on the store that has just been destroyed, so it
        // must not be used here. This one in turn must not be called after the reset further down.
        ImportExportService fresh(*db, picker, *clock);
        picker.answer = path(file);

        const Result<ImportResult> result = await(fresh.importFromFile(ImportMode::replaceExisting));

        ASSERT_TRUE(result.isFailure());
        EXPECT_EQ(result.error().userMessage(), u"Failed to import prompts"_qs);
        db.reset();
        EXPECT_EQ(readBytes(path("quillon.db")), before);
        db = std::make_unique<AppDatabase>(path("quillon.db"), clock);
        // Kept is still in Work with its one use, although the second file had replaced it before
        // the failure.
        EXPECT_EQ(rows(), QList<Row>{row("Kept", "kept", "Work", 1)});
    }
}

TEST_F(ImportExport, csvFilesImportThroughTheSameModes)
{
    add(row("Linux Terminal", "act as a terminal"));
    // The second prompt's content has a comma, a line break and doubled quotes inside a quoted
    // field. The CRLF is content there, so it is stored as it stands, and each doubled quote
    // becomes one.
    writeText(path("prompts.csv"), "\"act\",\"prompt\"\r\n\"Linux Terminal\",\"act as a terminal\"\r\n"
                                   "\"Poet\",\"Write, then\r\n\"\"rhyme\"\"\"\r\n");

    const Result<ImportResult> result = importFile(path("prompts.csv"), ImportMode::skipDuplicates);

    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(importResultMessage(result.value()), u"Imported 1 prompt from prompts.csv; 1 skipped (already in the library)"_qs);
    EXPECT_EQ(rows(), (QList<Row>{row("Linux Terminal", "act as a terminal"), row("Poet", "Write, then\r\n\"rhyme\"")}));
}

// The same library written with each line ending imports to the same rows.
TEST_F(ImportExport, everyLineEndingImportsTheSameRows)
{
    const QByteArray library = "# One\nFolder: Work\n\nfirst line\nsecond line\n\n---\n\n# Two\n\nsecond\n";
    const std::pair<const char *, const char *> endings[] = {{"lf", "\n"}, {"crlf", "\r\n"}, {"cr", "\r"}};
    for (const auto &[name, ending] : endings) {
        SCOPED_TRACE(name);
        // Each ending gets a database of its own. In a shared one the second round would find the
        // prompts of the first and skip them as duplicates.
        db = std::make_unique<AppDatabase>(path(name) + u".db"_qs, clock);
        ImportExportService fresh(*db, picker, *clock);
        // Works on a copy, because replace changes the array it is called on and the original is
        // needed for the next ending.
        writeText(path("library.md"), QByteArray(library).replace("\n", ending));
        picker.answer = path("library.md");

        const Result<ImportResult> result = await(fresh.importFromFile(ImportMode::skipDuplicates));

        ASSERT_TRUE(result.isSuccess()) << result.toString().toStdString();
        EXPECT_EQ(importResultMessage(result.value()), u"Imported 2 prompts from library.md; 1 folder imported"_qs);
        EXPECT_EQ(rows(), (QList<Row>{row("One", "first line\nsecond line", "Work"), row("Two", "second")}));
    }
}

// Text is read in the encoding it was written in, or the import says what it could not read
// and leaves the library as it was; it never lands changed.
TEST_F(ImportExport, textIsReadAsWrittenOrRefusedWithWhere)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *userMessage; // none: imported
    };
    const QByteArray text = "# Caf\xC3\xA9\n\n\xE2\x80\x9CQuoted\xE2\x80\x9D na\xC3\xAFve\n";
    const QString utf16 = QString::fromUtf8(text);
    // The length is given so that exactly the two bytes of the mark are taken. The size of a
    // QString counts 16-bit units, hence twice as many bytes are appended after it.
    QByteArray utf16le("\xFF\xFE", 2);
    utf16le.append(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    const Case cases[] = {
        {"utf8", text, nullptr},
        {"utf8WithBom", "\xEF\xBB\xBF" + text, nullptr},
        {"utf16WithBom", utf16le, nullptr},
        {"latin1", "# Caf\xE9\n\nna\xEFve\n", "Could not read \"in.md\": line 1 is not UTF-8 text. Save it as UTF-8 and import it again."},
        {"windows1252", "# Quotes\n\n\x93Quoted\x94\n", "Could not read \"in.md\": line 3 is not UTF-8 text. Save it as UTF-8 and import it again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path("in.md"), c.bytes);

        // Importing as new lets the same text land once for each encoding; skipping duplicates
        // would add it only the first time.
        const Result<ImportResult> result = importFile(path("in.md"), ImportMode::importAsNew);

        if (!c.userMessage) {
            ASSERT_TRUE(result.isSuccess()) << result.toString().toStdString();
            EXPECT_EQ(rows().constLast(), Row(row("Caf\xC3\xA9", "\xE2\x80\x9CQuoted\xE2\x80\x9D na\xC3\xAFve")));
        } else {
            ASSERT_TRUE(result.isFailure());
            EXPECT_EQ(result.error().userMessage(), QString::fromUtf8(c.userMessage));
        }
    }
    // One row for each of the three readable files, and none from the two that were refused.
    EXPECT_EQ(rows().size(), 3);
}

// Whatever a form refuses, an import leaves out and says so; a folder name longer than the store
// takes is cut short as the upgrade of an older library does.
TEST_F(ImportExport, anImportKeepsTheFormsLimitsAndSaysWhatItLeftOut)
{
    // The name has 99 letters, a space and 40 more letters. Cutting at 100 leaves the space at the
    // end, so the expected 99 letters show that the name is trimmed after the cut and not just
    // before it.
    const QString longFolder = QString(99, u'f') + u' ' + QString(40, u'g');
    writeText(path("in.csv"), "title,prompt,folder\n"
                              "Kept," + QByteArray(50000, 'c') + "," + longFolder.toUtf8() + "\n"
                              "Long," + QByteArray(144 * 1024, 'c') + ",\n"
                              + QByteArray(201, 't') + ",c,\n"
                              + QByteArray(191, 't') + ",also kept,\n"
                              "Short\n"
                              "Empty,  ,\n"
                              "Open,\"never closed\nLost,row,\n");

    const Result<ImportResult> result = importFile(path("in.csv"), ImportMode::skipDuplicates);

    ASSERT_TRUE(result.isSuccess()) << result.toString().toStdString();
    EXPECT_EQ(importResultMessage(result.value()),
              u"Imported 2 prompts from in.csv; 5 not imported (1 with an unterminated quote from line 8, 1 with too few fields, "
              "1 without content, 1 with content over 50000 characters, 1 with a title over 200 characters), 1 folder imported"_qs);
    const QList<Row> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].title, u"Kept"_qs);
    EXPECT_EQ(stored[0].folder, QString(99, u'f')) << "cut at 100 characters, then trimmed";
    EXPECT_EQ(stored[1].title, QString(191, u't'));
}

// Nobody has used an imported prompt: it ranks below the prompts the user has used and does not
// push them out of the most recent five.
TEST_F(ImportExport, importedPromptsCountAsNeverUsed)
{
    const qint64 used = add(row("Used", "used once", nullptr, 1));
    // Makes the imported prompts an hour newer than the last use of the other one, so a ranking by
    // creation time would put them first.
    clock->advanceSeconds(3600);
    QByteArray file;
    // Six prompts are one more than the recent list holds, enough to push the used one out if
    // imports counted as used.
    for (int i = 0; i < 6; ++i)
        file += "# Imported " + QByteArray::number(i) + "\n\nbody " + QByteArray::number(i) + "\n\n---\n\n";
    writeText(path("in.md"), file);

    ASSERT_TRUE(importFile(path("in.md"), ImportMode::skipDuplicates).isSuccess());

    const QList<Prompt> recent = await(db->getRecentPrompts());
    ASSERT_EQ(recent.size(), 5);
    EXPECT_EQ(recent.first().id, used);
    for (const Prompt &prompt : await(db->getAllPrompts())) {
        if (prompt.id == used)
            continue;
        EXPECT_EQ(prompt.usageCount, 0);
        // The start of the epoch stands for never used. The creation time, by contrast, is that of
        // the import.
        EXPECT_EQ(prompt.lastUsedAt.toSecsSinceEpoch(), 0) << prompt.title.toStdString();
        EXPECT_EQ(prompt.createdAt, clock->now());
    }
}

// Random libraries, awkward on purpose, come back equal through an export and an import into an
// empty library.
TEST_F(ImportExport, randomLibrariesSurviveARoundTrip)
{
    // Lines that look like the format's own markers, among them an already escaped separator,
    // mixed with blank text, tabs, a lone carriage return and characters outside ASCII.
    const QStringList pieces{u"#"_qs, u"# not a title"_qs, u"---"_qs, u"\\---"_qs, u"Folder: x"_qs, u"Tags: a, b"_qs,
                             u""_qs, u"  "_qs, u"Grüße 🎉"_qs, u"日本語"_qs, u"plain words"_qs, u"\t"_qs, u"\r"_qs};
    // Several names differ only in letter case, with and without an umlaut, so folder matching is
    // exercised as well.
    const QStringList folders{u"Work"_qs, u"work"_qs, u"WORK"_qs, u"Ärger"_qs, u"ärger"_qs, u"Notes"_qs};
    // A fixed seed gives the same libraries on each run, so the library number in the trace is
    // enough to find a failing one again.
    QRandomGenerator random(20261215);
    for (int library = 0; library < 25; ++library) {
        SCOPED_TRACE(library);
        // Declared before both databases, so they are closed before their folder is removed.
        QTemporaryDir dir;
        AppDatabase source(dir.filePath(u"source.db"_qs), clock);
        AppDatabase target(dir.filePath(u"target.db"_qs), clock);
        // The upper bound is excluded, so a library has 1 to 11 prompts, and by the same rule
        // below each prompt has 1 to 5 lines.
        const int count = random.bounded(1, 12);
        for (int i = 0; i < count; ++i) {
            QStringList lines;
            for (int n = random.bounded(1, 6); n > 0; --n)
                lines << pieces.at(random.bounded(pieces.size()));
            QString content = lines.join(u'\n');
            // An import leaves out prompts without content, which would make the count below fall
            // short, so blank content gets a letter.
            if (content.trimmed().isEmpty())
                content += u"x"_qs;
            // The number keeps titles distinct and never blank. Without it, two equal prompts
            // could arise and the import would skip the second as a duplicate.
            const QString title = pieces.at(random.bounded(pieces.size())) + QString::number(i);
            std::optional<qint64> folderId;
            // About two prompts in three get a folder.
            if (random.bounded(3) > 0)
                folderId = await(source.getOrCreateFolder(folders.at(random.bounded(folders.size()))))->id;
            await(source.createPrompt(content, folderId, title));
        }
        // One picker serves both directions: the path it gives for saving is the one it then gives
        // for opening.
        ScriptedPicker roundTripPicker;
        roundTripPicker.answer = dir.filePath(u"library.md"_qs);
        ImportExportService exporter(source, roundTripPicker, *clock);
        ImportExportService importer(target, roundTripPicker, *clock);
        ASSERT_TRUE(await(exporter.exportToFile()).isSuccess());
        const Result<ImportResult> imported = await(importer.importFromFile(ImportMode::skipDuplicates));

        ASSERT_TRUE(imported.isSuccess()) << imported.toString().toStdString();
        EXPECT_EQ(imported.value().imported, count);
        // Each library is passed with its own folder list, because folder ids only mean something
        // within one database. Both sides go through the same function, and on a mismatch the
        // exported file is printed.
        EXPECT_EQ(markdown::exportedPrompts(await(target.getAllPrompts()), await(target.getAllFolders())),
                  markdown::exportedPrompts(await(source.getAllPrompts()), await(source.getAllFolders())))
            << readBytes(dir.filePath(u"library.md"_qs)).toStdString();
    }
}

} // namespace
