/*
 * Holds the steps of import and export that do not depend on the file format: filtering parsed
 * prompts by the form limits and wording the outcome for the user. Reasons for entries left out
 * travel as plain strings; withinPromptLimits appends its own after those already in the file, and
 * importResultMessage groups them through notImportedSummary. Equal wording is what makes two
 * reasons count as one kind, so they need to stay identical from entry to entry.
 */
#include "core/importexport/importformat.h"

#include "core/utils/promptvalidator.h"

#include <QStringList>

namespace quillon {

// With no default case, the compiler can warn when a new mode lacks a label. A value outside the
// enum would reach Q_UNREACHABLE, which is undefined behaviour.
QString importModeLabel(ImportMode mode)
{
    switch (mode) {
    case ImportMode::skipDuplicates:
        return QStringLiteral("Skip duplicates");
    case ImportMode::replaceExisting:
        return QStringLiteral("Replace existing");
    case ImportMode::importAsNew:
        return QStringLiteral("Import as new");
    }
    Q_UNREACHABLE();
}

QString importModeDescription(ImportMode mode)
{
    switch (mode) {
    case ImportMode::skipDuplicates:
        return QStringLiteral("Skip prompts that already exist");
    case ImportMode::replaceExisting:
        return QStringLiteral("Update existing prompts with imported data");
    case ImportMode::importAsNew:
        return QStringLiteral("Create new prompts even if duplicates exist");
    }
    Q_UNREACHABLE();
}

// The line number is part of the reason, so quotes opened on different lines are counted apart in
// a summary.
QString notImportedBecause::unterminatedQuote(int line)
{
    return QStringLiteral("with an unterminated quote from line %1").arg(line);
}

// Each refused prompt adds exactly one reason. Content is tested before the title, so a prompt
// failing both is reported for its content alone. The order of the kept prompts does not change.
ParsedFile withinPromptLimits(ParsedFile file)
{
    QList<ParsedPrompt> kept;
    kept.reserve(file.prompts.size());
    for (ParsedPrompt &prompt : file.prompts) {
        if (!PromptValidator::validateContent(prompt.content).isValid) {
            file.notImported.append(prompt.content.trimmed().isEmpty() ? notImportedBecause::noContent
                                                                       : notImportedBecause::contentTooLong);
        } else if (!PromptValidator::validateTitle(prompt.title).isValid) {
            file.notImported.append(notImportedBecause::titleTooLong);
        } else {
            kept.append(std::move(prompt));
        }
    }
    // The accepted prompts were moved out of the old list, so it has to be replaced as a whole.
    file.prompts = std::move(kept);
    return file;
}

QDebug operator<<(QDebug debug, const ImportResult &result)
{
    // Restores the caller's spacing on return, which nospace() would otherwise leave changed.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "ImportResult(imported " << result.imported << ", skipped " << result.skipped << ", replaced "
                    << result.replaced << ", folders created " << result.foldersCreated << ", not imported "
                    << result.notImported << ", from " << result.fileName << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ExportResult &result)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "ExportResult(" << result.promptCount << " prompts to " << result.path << ')';
    return debug;
}

// Reasons "without content", "with too few fields", "without content" give "2 without content, 1
// with too few fields". No reasons give an empty string.
QString notImportedSummary(const QStringList &reasons)
{
    QStringList distinct;
    for (const QString &reason : reasons) {
        if (!distinct.contains(reason))
            distinct.append(reason);
    }
    QStringList counted;
    for (const QString &reason : distinct)
        counted << QStringLiteral("%1 %2").arg(reasons.count(reason)).arg(reason);
    return counted.join(QStringLiteral(", "));
}

namespace {

[[nodiscard]] QString counted(int count, const char *noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun), count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString importResultMessage(const ImportResult &result)
{
    // The order of these details matters: the headline code below drops its own count by position,
    // so replacements must come first and folders last.
    QStringList details;
    if (result.replaced > 0)
        details << QStringLiteral("%1 replaced").arg(result.replaced);
    if (result.skipped > 0)
        details << QStringLiteral("%1 skipped (already in the library)").arg(result.skipped);
    if (!result.notImported.isEmpty())
        details << QStringLiteral("%1 not imported (%2)").arg(result.notImported.size()).arg(notImportedSummary(result.notImported));
    if (result.foldersCreated > 0)
        details << counted(result.foldersCreated, "folder") + QStringLiteral(" imported");

    // The headline says what changed most; the details what else happened.
    QString headline;
    if (result.imported > 0) {
        headline = QStringLiteral("Imported %1 from %2").arg(counted(result.imported, "prompt"), result.fileName);
    } else if (result.replaced > 0) {
        headline = QStringLiteral("Replaced %1 from %2").arg(counted(result.replaced, "prompt"), result.fileName);
        // The headline already gives this count. With 2 replaced and 1 skipped the result is
        // "Replaced 2 prompts from x.md; 1 skipped (already in the library)".
        details.removeFirst();
    } else if (result.changedNothing()) {
        headline = QStringLiteral("Nothing imported from %1").arg(result.fileName);
    } else {
        // Reached only when folders are the sole change, so the folder detail exists and is the
        // last one.
        headline = QStringLiteral("Imported %1 from %2").arg(counted(result.foldersCreated, "folder"), result.fileName);
        details.removeLast();
    }
    return details.isEmpty() ? headline : headline + QStringLiteral("; ") + details.join(QStringLiteral(", "));
}

QString exportResultMessage(const ExportResult &result)
{
    // The part after the last slash; a path without a slash is used whole.
    const QString fileName = result.path.section(QLatin1Char('/'), -1);
    return QStringLiteral("Exported %1 to %2").arg(counted(result.promptCount, "prompt"), fileName);
}

} // namespace quillon
