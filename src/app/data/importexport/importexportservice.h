#pragma once

#include "core/errors/result.h"
#include "core/importexport/importformat.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

namespace quillon {

class AppDatabase;
class Clock;
class FilePicker;

/// Writes the whole library to one Markdown file and reads prompts back from Markdown or CSV
/// files. Files are read, parsed and written off the calling thread, and the store does its
/// part on its worker, so a large library never holds up the user interface. Keeps nothing
/// between runs: the dialogs make one per run.
class ImportExportService final
{
public:
    ImportExportService(AppDatabase &database, FilePicker &picker, const Clock &clock);

    /// Asks where to write, then writes every prompt; answers the path written and the count.
    [[nodiscard]] QCoro::Task<Result<ExportResult>> exportToFile();
    /// Asks for a file, then imports its prompts in one transaction.
    [[nodiscard]] QCoro::Task<Result<ImportResult>> importFromFile(ImportMode mode = ImportMode::skipDuplicates);

    /// The user messages of a picker closed without a choice, which the dialogs keep quiet about.
    static inline const QString exportCancelled = QStringLiteral("Export cancelled");
    static inline const QString importCancelled = QStringLiteral("Import cancelled");

    /// "quillon-export-2026-12-15.md".
    [[nodiscard]] static QString suggestedExportName(QDate today);

private:
    AppDatabase &m_database;
    FilePicker &m_picker;
    const Clock &m_clock;
};

} // namespace quillon
