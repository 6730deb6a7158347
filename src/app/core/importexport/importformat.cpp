/*
 * Supplies the texts that go with an import: a label and a description for each mode, a debug form
 * of the counts and a summary built from them.
 */
#include "core/importexport/importformat.h"

#include <QStringList>

namespace quillon {

QString importModeLabel(ImportMode mode)
{
    // There is no default branch, so the compiler can warn when a new mode lacks a label. A value
    // outside the enum runs into Q_UNREACHABLE, which is undefined behaviour.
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

QDebug operator<<(QDebug debug, const ImportResult &result)
{
    // Puts the caller's stream settings back on return, since nospace() changes them.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "ImportResult(imported " << result.imported << ", skipped " << result.skipped << ", replaced "
                    << result.replaced << ", folders created " << result.foldersCreated << ')';
    return debug;
}

QString importResultMessage(const ImportResult &result)
{
    // Only positive counts are listed, so 1 is the sole case without an "s". With 1 imported and 2
    // skipped the message is "1 prompt imported, 2 skipped".
    const auto plural = [](int count) { return count == 1 ? QString() : QStringLiteral("s"); };
    QStringList parts;
    if (result.imported > 0)
        parts << QStringLiteral("%1 prompt%2 imported").arg(result.imported).arg(plural(result.imported));
    if (result.replaced > 0)
        parts << QStringLiteral("%1 replaced").arg(result.replaced);
    if (result.skipped > 0)
        parts << QStringLiteral("%1 skipped").arg(result.skipped);
    if (result.foldersCreated > 0)
        parts << QStringLiteral("%1 folder%2 imported").arg(result.foldersCreated).arg(plural(result.foldersCreated));
    if (parts.isEmpty())
        return QStringLiteral("No changes made");
    return parts.join(QStringLiteral(", "));
}

} // namespace quillon
