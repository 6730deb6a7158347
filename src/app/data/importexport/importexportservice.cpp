/*
 * Moves prompts between the store and files the user picks. Both public coroutines take the same
 * path: ask the picker, stop early on no answer, then alternate between store calls and file work
 * started through offThread, and return a Result. The helpers report trouble by throwing; the
 * exception travels through the awaited future into the coroutine's catch block, which turns it
 * into a failed Result. The coroutines use the service's references after each suspension, so the
 * service and what it refers to must outlive a running task.
 */
#include "data/importexport/importexportservice.h"

#include "core/importexport/csvformat.h"
#include "core/importexport/markdownformat.h"
#include "core/utils/clock.h"
#include "core/utils/offthread.h"
#include "data/database/appdatabase.h"
#include "data/importexport/filepicker.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QCoroFuture>

#include <stdexcept>

namespace quillon {

namespace {

[[nodiscard]] QStringList importExtensions()
{
    return {QStringLiteral("md"), QStringLiteral("csv")};
}

[[nodiscard]] bool writeFile(const QString &path, const QString &text)
{
    // Written beside the target and renamed over it, so a failed write keeps the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // The count returned here can be ignored because QSaveFile remembers a failed write and
    // commit() then returns false.
    file.write(text.toUtf8());
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    // Failure is reported only by throwing; the value just gives the future a result type.
    return true;
}

[[nodiscard]] QList<ParsedPrompt> readPrompts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    const QString text = QString::fromUtf8(file.readAll());
    // suffix() is the part after the last dot, so "a.backup.CSV" is parsed as CSV, while
    // "notes.txt" or a name with no suffix is parsed as Markdown.
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return csv::parseCsv(text);
    return markdown::parseMarkdown(text);
}

// The futures are made in plain functions: with g++ 12, a lambda made inside a coroutine's
// co_await expression could be destroyed twice, so no coroutine here builds one.
[[nodiscard]] QFuture<bool> startWriting(QList<Prompt> prompts, QList<Folder> folders, QString path)
{
    // The closure owns its lists and path, so the worker never depends on the coroutine's locals.
    // Building the text happens there too, not just the writing.
    return offThread([prompts = std::move(prompts), folders = std::move(folders), path = std::move(path)] {
        return writeFile(path, markdown::buildMarkdownExport(markdown::exportedPrompts(prompts, folders)));
    });
}

[[nodiscard]] QFuture<QList<ParsedPrompt>> startReading(QString path)
{
    return offThread([path = std::move(path)] { return readPrompts(path); });
}

} // namespace

ImportExportService::ImportExportService(AppDatabase &database, FilePicker &picker, const Clock &clock)
    : m_database(database)
    , m_picker(picker)
    , m_clock(clock)
{
}

QString ImportExportService::suggestedExportName(QDate today)
{
    // The fixed pattern pads with zeros, so 5 March 2026 gives "2026-03-05" and names sort by
    // date.
    return QStringLiteral("quillon-export-") + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".md");
}

QCoro::Task<Result<QString>> ImportExportService::exportToFile()
{
    try {
        const QString title = QStringLiteral("Export Prompts");
        const QString extension = QStringLiteral("md");
        const QString suggestedName = suggestedExportName(m_clock.now().date());
        const std::optional<QString> path = co_await m_picker.pickSaveFile(title, extension, suggestedName);
        // Returned rather than thrown, so the catch below does not rewrap a cancel as a
        // DatabaseException.
        if (!path || path->isEmpty())
            co_return Result<QString>::failure(ValidationException(exportCancelled, exportCancelled));
        const QList<Prompt> prompts = co_await m_database.getAllPrompts();
        const QList<Folder> folders = co_await m_database.getAllFolders();
        QFuture<bool> written = startWriting(prompts, folders, *path);
        co_await written; // rethrows a failed write
        co_return Result<QString>::success(*path);
    } catch (...) {
        // Captured first, so one exception supplies the description and is also kept as the cause.
        const std::exception_ptr error = std::current_exception();
        co_return Result<QString>::failure(DatabaseException(QStringLiteral("Failed to export: ") + describeError(error),
                                                             QStringLiteral("Failed to export prompts"), error));
    }
}

QCoro::Task<Result<ImportResult>> ImportExportService::importFromFile(ImportMode mode)
{
    try {
        const QString title = QStringLiteral("Import Prompts");
        const QStringList extensions = importExtensions();
        const std::optional<QString> path = co_await m_picker.pickOpenFile(title, extensions);
        if (!path || path->isEmpty())
            co_return Result<ImportResult>::failure(ValidationException(importCancelled, importCancelled));
        QFuture<QList<ParsedPrompt>> reading = startReading(*path);
        QList<ParsedPrompt> prompts = co_await reading;
        // Checked before the store is called, so a file that yields nothing starts no import.
        if (prompts.isEmpty())
            co_return Result<ImportResult>::failure(ValidationException(QStringLiteral("No prompts found"),
                                                                        QStringLiteral("No prompts found in the file")));
        const ImportResult result = co_await m_database.importPrompts(prompts, mode);
        co_return Result<ImportResult>::success(result);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        co_return Result<ImportResult>::failure(DatabaseException(
            QStringLiteral("Failed to import: ") + describeError(error), QStringLiteral("Failed to import prompts"), error));
    }
}

} // namespace quillon
