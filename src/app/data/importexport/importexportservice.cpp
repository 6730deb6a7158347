#include "data/importexport/importexportservice.h"

#include "core/importexport/csvformat.h"
#include "core/importexport/markdownformat.h"
#include "core/utils/clock.h"
#include "core/utils/offthread.h"
#include "data/database/appdatabase.h"
#include "data/database/databaseerrors.h"
#include "data/importexport/filepicker.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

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

// The first line (from 1) holding bytes that are not UTF-8.
[[nodiscard]] int firstLineNotUtf8(const QByteArray &bytes)
{
    int line = 1;
    for (const QByteArray &text : bytes.split('\n')) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        [[maybe_unused]] const QString decoded = decoder(text);
        if (decoder.hasError())
            return line;
        ++line;
    }
    return line;
}

// UTF-8, or UTF-16 or UTF-32 where a byte order mark says so. Any other encoding is refused,
// naming the first line that is not UTF-8: which 8-bit code page a file was written in cannot
// be told from its bytes, and a wrong guess (Latin-1 for a Windows file turns its curly quotes
// into control characters) would change the user's text without a word.
[[nodiscard]] QString decodedText(const QByteArray &bytes, const QString &fileName)
{
    const QStringConverter::Encoding encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    // Stateless: a sequence cut off by the end of the text is an error, not a wait for more.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (!decoder.hasError())
        return text;
    const QString where = encoding == QStringConverter::Utf8
        ? QStringLiteral("line %1 is not UTF-8 text").arg(firstLineNotUtf8(bytes))
        : QStringLiteral("it is not valid %1 text").arg(QString::fromLatin1(QStringConverter::nameForEncoding(encoding)));
    const QString message = QStringLiteral("Could not read \"%1\": %2. Save it as UTF-8 and import it again.").arg(fileName, where);
    throw ValidationException(message, message);
}

[[nodiscard]] ParsedFile readPrompts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    const QFileInfo info(path);
    const QString text = decodedText(file.readAll(), info.fileName());
    const bool isCsv = info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    return withinPromptLimits(isCsv ? csv::readCsv(text) : markdown::readMarkdown(text));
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

[[nodiscard]] QFuture<ParsedFile> startReading(QString path)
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

QCoro::Task<Result<ExportResult>> ImportExportService::exportToFile()
{
    try {
        const QString title = QStringLiteral("Export Prompts");
        const QString extension = QStringLiteral("md");
        const QString suggestedName = suggestedExportName(m_clock.now().date());
        const std::optional<QString> path = co_await m_picker.pickSaveFile(title, extension, suggestedName);
        if (!path || path->isEmpty())
            co_return Result<ExportResult>::failure(ValidationException(exportCancelled, exportCancelled));
        const QList<Prompt> prompts = co_await m_database.getAllPrompts();
        const QList<Folder> folders = co_await m_database.getAllFolders();
        QFuture<bool> written = startWriting(prompts, folders, *path);
        co_await written; // rethrows a failed write
        co_return Result<ExportResult>::success(ExportResult{.path = *path, .promptCount = int(prompts.size())});
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        co_return Result<ExportResult>::failure(DatabaseException(QStringLiteral("Failed to export: ") + describeError(error),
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
        QFuture<ParsedFile> reading = startReading(*path);
        const ParsedFile file = co_await reading;
        if (file.prompts.isEmpty()) {
            const QString userMessage = file.notImported.isEmpty()
                ? QStringLiteral("No prompts found in the file")
                : QStringLiteral("No prompt could be imported (%1)").arg(notImportedSummary(file.notImported));
            co_return Result<ImportResult>::failure(ValidationException(QStringLiteral("No prompts found"), userMessage));
        }
        ImportResult result = co_await m_database.importPrompts(file.prompts, mode);
        result.notImported = file.notImported;
        result.fileName = QFileInfo(*path).fileName();
        co_return Result<ImportResult>::success(result);
    } catch (const ValidationException &unreadable) {
        co_return Result<ImportResult>::failure(unreadable);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        co_return Result<ImportResult>::failure(DatabaseException(
            QStringLiteral("Failed to import: ") + describeError(error),
            withStoreFailureCause(QStringLiteral("Failed to import prompts"), error), error));
    }
}

} // namespace quillon
