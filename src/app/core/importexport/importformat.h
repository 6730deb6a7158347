#pragma once

#include <QDebug>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillon {

/// One prompt read from an import file: what the file carries, nothing the store assigns.
struct ParsedPrompt
{
    QString title;
    QString content;
    std::optional<QString> folderName;

    friend bool operator==(const ParsedPrompt &, const ParsedPrompt &) = default;
};

/// Why an entry of an import file is not imported. Each reads after a count: "2 without content".
namespace notImportedBecause {
inline const QString noTitle = QStringLiteral("without a title");
inline const QString noContent = QStringLiteral("without content");
inline const QString tooFewFields = QStringLiteral("with too few fields");
inline const QString contentTooLong = QStringLiteral("with content over 50000 characters");
inline const QString titleTooLong = QStringLiteral("with a title over 200 characters");
[[nodiscard]] QString unterminatedQuote(int line);
} // namespace notImportedBecause

/// An import file as read: its prompts, and for every other entry in it why it was left out.
struct ParsedFile
{
    QList<ParsedPrompt> prompts = {};
    /// One reason per entry left out (notImportedBecause).
    QStringList notImported = {};
};

/// Leaves out, with their reason, the prompts the forms would refuse (content blank or over
/// 50,000 characters, a title over 200): an import stores nothing a user could not have typed.
[[nodiscard]] ParsedFile withinPromptLimits(ParsedFile file);

/// What an import does with a prompt whose title and content both equal a stored prompt's.
enum class ImportMode {
    skipDuplicates,
    replaceExisting,
    importAsNew,
};

[[nodiscard]] QString importModeLabel(ImportMode mode);
[[nodiscard]] QString importModeDescription(ImportMode mode);

/// What one import changed.
struct ImportResult
{
    int imported = 0;
    int skipped = 0;
    int replaced = 0;
    int foldersCreated = 0;
    /// One reason per entry of the file that was not imported (notImportedBecause).
    QStringList notImported = {};
    /// The name of the file read, without its folder.
    QString fileName = {};

    /// Nothing was added to the library or changed in it.
    [[nodiscard]] bool changedNothing() const { return imported == 0 && replaced == 0 && foldersCreated == 0; }

    friend bool operator==(const ImportResult &, const ImportResult &) = default;
};

QDebug operator<<(QDebug debug, const ImportResult &result);

/// What one export wrote.
struct ExportResult
{
    QString path;
    int promptCount = 0;

    friend bool operator==(const ExportResult &, const ExportResult &) = default;
};

QDebug operator<<(QDebug debug, const ExportResult &result);

/// "Imported 3 prompts from x.md; 1 skipped (already in the library), 2 not imported (1 without
/// content, 1 with too few fields), 1 folder imported", or "Nothing imported from x.md; 3 skipped
/// (already in the library)".
[[nodiscard]] QString importResultMessage(const ImportResult &result);
/// "Exported 12 prompts to prompts.md".
[[nodiscard]] QString exportResultMessage(const ExportResult &result);
/// "1 without content, 1 with too few fields": the reasons counted, in the order first met.
[[nodiscard]] QString notImportedSummary(const QStringList &reasons);

} // namespace quillon
