#pragma once

#include <QDebug>
#include <QList>
#include <QString>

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

    friend bool operator==(const ImportResult &, const ImportResult &) = default;
};

QDebug operator<<(QDebug debug, const ImportResult &result);

/// "3 prompts imported, 1 skipped, 1 folder imported", or "No changes made".
[[nodiscard]] QString importResultMessage(const ImportResult &result);

} // namespace quillon
