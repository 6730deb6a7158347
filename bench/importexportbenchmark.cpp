// Imports a Markdown export into a library in each duplicate mode, and exports a library, through
// ImportExportService on real SQLite files; prints the times, the longest stall of the event loop
// while each ran, and the ratio against a reference import that follows the plain algorithm
// (reading the whole prompt table for every block), checking both leave identical libraries.
//
// Usage: bench_importexport [prompt count] [reference prompt count]   (default: 10000 1000)
// The import file holds as many prompts as the library, half of them already in it, and 1 % of
// all prompts are 50,000 characters long. The reference reads the table once per block, so it
// grows with the square of the size: it runs at the second count, beside the service at the same
// count, and that pair gives the ratio.

#include "eventloop.h"
#include "core/importexport/markdownformat.h"
#include "core/utils/clock.h"
#include "data/database/appdatabase.h"
#include "data/importexport/importexportservice.h"
#include "await.h"
#include "scriptedpicker.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>

using namespace quillon;
using namespace quillon::bench;

namespace {

// Gives the databases and the service the same instant on every call, so nothing they date depends
// on when a run happens.
class FixedClock final : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime(QDate(2026, 12, 15), QTime(12, 0)); }
};

const FixedClock fixedClock;

// Depends on nothing but i, so the same number always gives the same title, content and folder.
// prepare() relies on this to put duplicates into the import file: it generates overlapping ranges
// of numbers.
[[nodiscard]] ParsedPrompt generatedPrompt(int i)
{
    QString content = QStringLiteral("Prompt %1: rewrite the text below so that it reads clearly, keeps every claim and "
                                     "fits a short email.\n\nKeep the tone friendly.")
                          .arg(i);
    // Padding brings the content to exactly 50,000 characters. It applies to 0, 100, 200 and so
    // on, where the text before it is far shorter, so the repeat count stays positive.
    if (i % 100 == 0)
        content += QString(50000 - content.size(), u'x');
    std::optional<QString> folder;
    // Multiples of three carry no folder, so both imports also handle prompts outside a folder.
    // For example, 21 gets none, while 22 goes into "Folder 2" (22 % 20).
    if (i % 3 != 0)
        folder = QStringLiteral("Folder %1").arg(i % 20);
    return ParsedPrompt{QStringLiteral("Title %1").arg(i), content, folder};
}

[[nodiscard]] QList<ParsedPrompt> generated(int from, int count)
{
    QList<ParsedPrompt> prompts;
    for (int i = from; i < from + count; ++i)
        prompts.append(generatedPrompt(i));
    return prompts;
}

// Lets plain functions wait for a coroutine and take its result. The task is moved because a QCoro
// task cannot be copied.
template<typename T>
T run(QCoro::Task<T> task)
{
    return test::await(std::move(task));
}


// One prompt, reduced to what two imports must agree on. The folder is held by name, so databases
// that number their folders differently can still compare equal, and prompt ids are left out for
// the same reason.
struct Library
{
    QString title;
    QString content;
    QString folder;
    int usage = 0;
    bool operator==(const Library &) const = default;
};

// Loads the folders first so that each prompt's folder id resolves from the hash without another
// query. A prompt without a folder and one whose id is not found both get an empty name. Rows keep
// the order getAllPrompts() returns, and comparing two lists makes that order count.
[[nodiscard]] QList<Library> contents(AppDatabase &db)
{
    QHash<qint64, QString> names;
    for (const Folder &folder : run(db.getAllFolders()))
        names.insert(folder.id, folder.name);
    QList<Library> rows;
    for (const Prompt &p : run(db.getAllPrompts()))
        rows.append({p.title, p.content, p.folderId ? names.value(*p.folderId) : QString(), p.usageCount});
    return rows;
}

// The plain algorithm: folders first, then for every block a fresh read of every prompt.
QCoro::Task<ImportResult> referenceImport(AppDatabase &db, QList<ParsedPrompt> blocks, ImportMode mode)
{
    ImportResult result;
    // Keyed by trimmed, lower-case name, so "Folder 1" and " folder 1" lead to the same id. The
    // lookup in the second loop must build its key the same way.
    QHash<QString, qint64> folderIds;
    for (const ParsedPrompt &block : blocks) {
        const QString name = block.folderName.value_or(QString()).trimmed();
        if (name.isEmpty() || folderIds.contains(name.toLower()))
            continue;
        // Looked up before it is created, because foldersCreated counts just the folders that were
        // not there yet.
        std::optional<Folder> folder = co_await db.getFolderByName(name);
        if (!folder) {
            folder = co_await db.getOrCreateFolder(name);
            ++result.foldersCreated;
        }
        folderIds.insert(name.toLower(), folder->id);
    }
    for (const ParsedPrompt &block : blocks) {
        // Stays empty for a block with no folder or a blank one, since blank names never enter the
        // hash.
        std::optional<qint64> folderId;
        if (block.folderName && folderIds.contains(block.folderName->trimmed().toLower()))
            folderId = folderIds.value(block.folderName->trimmed().toLower());
        // Read again for each block, so a prompt created by an earlier block is already visible
        // here, and a block that occurs twice in the file matches its own first copy.
        const QList<Prompt> all = co_await db.getAllPrompts();
        // Title and content must both match exactly, case included; the folder plays no part. With
        // several matches the first in list order is taken.
        const auto match = std::find_if(all.begin(), all.end(), [&](const Prompt &p) {
            return p.title == block.title && p.content == block.content;
        });
        if (match != all.end() && mode == ImportMode::skipDuplicates) {
            ++result.skipped;
        } else if (match != all.end() && mode == ImportMode::replaceExisting) {
            // Starts from the stored prompt to keep its id and usage count. Title and content
            // already match, so the folder is what can change, and a block without one clears it.
            Prompt updated = *match;
            updated.title = block.title;
            updated.content = block.content;
            updated.folderId = folderId;
            co_await db.updatePrompt(updated);
            ++result.replaced;
        } else {
            // Reached when nothing matched, and also for importAsNew with a match, which then adds
            // a second copy.
            co_await db.createPrompt(block.content, folderId, block.title);
            ++result.imported;
        }
    }
    co_return result;
}

// Owns the temporary directory, which is deleted with this object, so it has to outlive each
// database opened on a file inside it.
struct Setup
{
    QTemporaryDir dir;
    QString libraryFile;
    QString importFile;
};

// A library file of count prompts, and an export of count prompts, half of them in the library.
void prepare(Setup &setup, int count)
{
    setup.libraryFile = setup.dir.filePath(QStringLiteral("library-%1.db").arg(count));
    {
        // The inner block ends this database's life before the import functions copy its file.
        AppDatabase db(setup.libraryFile, std::shared_ptr<const Clock>(&fixedClock, [](const Clock *) {}));
        run(db.importPrompts(generated(0, count), ImportMode::importAsNew));
    }
    setup.importFile = setup.dir.filePath(QStringLiteral("import-%1.md").arg(count));
    QFile file(setup.importFile);
    file.open(QIODevice::WriteOnly);
    // With a count of 1000 the export holds prompts 500 to 1499: 500 to 999 are already in the
    // library and 1000 to 1499 are new.
    file.write(markdown::buildMarkdownExport(generated(count / 2, count)).toUtf8());
}

// The clock is a static object, so the shared pointer gets a deleter that does nothing; the
// default one would call delete on it.
[[nodiscard]] std::shared_ptr<const Clock> sharedClock()
{
    return std::shared_ptr<const Clock>(&fixedClock, [](const Clock *) {});
}

// Result of one import. The reference leaves stallMs at 0 because it runs without a stall meter.
struct Timed
{
    double ms = 0;
    qint64 stallMs = 0;
    QList<Library> library;
};

Timed importWithService(const Setup &setup, ImportMode mode, const QString &copyName)
{
    const QString path = setup.dir.filePath(copyName);
    // QFile::copy does not overwrite, and the modes reuse the same copy name. Without the removal,
    // the second mode would import into the library the first one left behind.
    QFile::remove(path);
    QFile::copy(setup.libraryFile, path);
    AppDatabase db(path, sharedClock());
    run(db.getPromptCountsByFolder()); // opened before the clock starts
    test::ScriptedPicker picker;
    picker.answer = setup.importFile;
    ImportExportService service(db, picker, fixedClock);
    Timed timed;
    {
        StallMeter stalls;
        QElapsedTimer elapsed;
        elapsed.start();
        const Result<ImportResult> result = run(service.importFromFile(mode));
        timed.ms = double(elapsed.nsecsElapsed()) / 1e6;
        timed.stallMs = stalls.longestMs();
        if (result.isFailure())
            std::printf("  import failed: %s\n", qPrintable(result.error().toString()));
    }
    // Read after the clock and the stall meter have stopped, so the check adds nothing to the
    // figures.
    timed.library = contents(db);
    return timed;
}

Timed importWithReference(const Setup &setup, ImportMode mode, const QString &copyName)
{
    const QString path = setup.dir.filePath(copyName);
    QFile::remove(path);
    QFile::copy(setup.libraryFile, path);
    AppDatabase db(path, sharedClock());
    run(db.getPromptCountsByFolder());
    Timed timed;
    QElapsedTimer elapsed;
    // Started before the file is opened, so reading and parsing count here, as they do for the
    // service, which is handed just a path.
    elapsed.start();
    QFile file(setup.importFile);
    file.open(QIODevice::ReadOnly);
    run(referenceImport(db, markdown::parseMarkdown(QString::fromUtf8(file.readAll())), mode));
    timed.ms = double(elapsed.nsecsElapsed()) / 1e6;
    timed.library = contents(db);
    return timed;
}

// The switch has no default, so a compiler can warn when a mode is added without a name; the last
// return covers values outside the enumeration.
const char *modeName(ImportMode mode)
{
    switch (mode) {
    case ImportMode::skipDuplicates:
        return "skipDuplicates";
    case ImportMode::replaceExisting:
        return "replaceExisting";
    case ImportMode::importAsNew:
        return "importAsNew";
    }
    return "?";
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int referenceCount = argc > 2 ? std::atoi(argv[2]) : 1000;
    constexpr ImportMode modes[] = {ImportMode::skipDuplicates, ImportMode::replaceExisting, ImportMode::importAsNew};

    Setup full;
    prepare(full, count);
    std::printf("Import of %d prompts into a library of %d (half duplicates, 1 %% at 50,000 characters)\n", count,
                count);
    for (const ImportMode mode : modes) {
        const Timed timed = importWithService(full, mode, QStringLiteral("full.db"));
        std::printf("  %-16s %9.1f ms   longest event-loop stall %3lld ms   %lld prompts after\n", modeName(mode),
                    timed.ms, timed.stallMs, static_cast<long long>(timed.library.size()));
    }
    {
        // Opens the library file itself, not a copy: the imports above changed just their copies,
        // so it still holds what prepare() stored.
        AppDatabase db(full.libraryFile, sharedClock());
        run(db.getPromptCountsByFolder());
        test::ScriptedPicker picker;
        picker.answer = full.dir.filePath(QStringLiteral("export.md"));
        ImportExportService service(db, picker, fixedClock);
        StallMeter stalls;
        QElapsedTimer elapsed;
        elapsed.start();
        const Result<ExportResult> result = run(service.exportToFile());
        std::printf("Export of %d prompts: %.1f ms   longest event-loop stall %lld ms%s\n", count,
                    double(elapsed.nsecsElapsed()) / 1e6, stalls.longestMs(), result.isSuccess() ? "" : "  FAILED");
    }

    Setup small;
    prepare(small, referenceCount);
    std::printf("Against the reference (one table read per block), %d into %d:\n", referenceCount, referenceCount);
    bool allSame = true;
    for (const ImportMode mode : modes) {
        // Both sides start from a copy of the same library and read the same import file, so a
        // difference in the rows can come just from how they import.
        const Timed fast = importWithService(small, mode, QStringLiteral("fast.db"));
        const Timed reference = importWithReference(small, mode, QStringLiteral("reference.db"));
        const bool same = fast.library == reference.library;
        allSame = allSame && same;
        // The ratio is reference time over service time: 5000 ms against 50 ms prints 100.0x, and
        // a value below 1 means the service was slower.
        std::printf("  %-16s service %8.1f ms   reference %9.1f ms   ratio %6.1fx   results %s\n", modeName(mode),
                    fast.ms, reference.ms, reference.ms / fast.ms, same ? "identical" : "DIFFER");
    }
    // The exit code reflects the comparison at the smaller count; the timings never affect it.
    return allSame ? 0 : 1;
}
