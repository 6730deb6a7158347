#include "core/importexport/importformat.h"

#include "core/utils/promptvalidator.h"

#include <QStringList>

namespace quillon {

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

QString notImportedBecause::unterminatedQuote(int line)
{
    return QStringLiteral("with an unterminated quote from line %1").arg(line);
}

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
    file.prompts = std::move(kept);
    return file;
}

QDebug operator<<(QDebug debug, const ImportResult &result)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "ImportResult(imported " << result.imported << ", skipped " << result.skipped << ", replaced "
                    << result.replaced << ", folders created " << result.foldersCreated << ", not imported "
                    << result.notImported << ')';
    return debug;
}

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

QString importResultMessage(const ImportResult &result)
{
    const auto plural = [](int count) { return count == 1 ? QString() : QStringLiteral("s"); };
    QStringList parts;
    if (result.imported > 0)
        parts << QStringLiteral("%1 prompt%2 imported").arg(result.imported).arg(plural(result.imported));
    if (result.replaced > 0)
        parts << QStringLiteral("%1 replaced").arg(result.replaced);
    if (result.skipped > 0)
        parts << QStringLiteral("%1 skipped").arg(result.skipped);
    if (!result.notImported.isEmpty())
        parts << QStringLiteral("%1 not imported (%2)").arg(result.notImported.size()).arg(notImportedSummary(result.notImported));
    if (result.foldersCreated > 0)
        parts << QStringLiteral("%1 folder%2 imported").arg(result.foldersCreated).arg(plural(result.foldersCreated));
    if (parts.isEmpty())
        return QStringLiteral("No changes made");
    return parts.join(QStringLiteral(", "));
}

} // namespace quillon
