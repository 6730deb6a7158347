/*
 * Compares the machine's total memory with what catalogue entries need, then filters and ranks the
 * entries from that. offeredEntries puts the best score first, and recommendedEntry relies on that
 * order: it takes the first entry the checker accepts.
 */
#include "core/models/hardwareeligibility.h"

#include <algorithm>

namespace quillon {

QString ineligibilityText(const HardwareIneligibility &reason)
{
    return QStringLiteral("Needs at least %1 GB RAM. Your machine has %2 GB.").arg(reason.requiredGb).arg(reason.availableGb);
}

DefaultHardwareChecker::DefaultHardwareChecker(int totalRamGb)
    : m_totalRamGb(totalRamGb)
{
}

bool DefaultHardwareChecker::anyEntryRuns(const QList<ModelCatalogEntry> &entries) const
{
    // An empty list gives false.
    return std::any_of(entries.cbegin(), entries.cend(), [this](const ModelCatalogEntry &entry) { return isEligible(entry); });
}

std::optional<HardwareIneligibility> DefaultHardwareChecker::reasonNotEligible(const ModelCatalogEntry &entry) const
{
    // The bound is inclusive: with 16 GB, an entry that needs 16 runs, while one that needs 17
    // gives the reason {17, 16}.
    if (m_totalRamGb >= entry.minRamGb)
        return std::nullopt;
    return HardwareIneligibility{entry.minRamGb, m_totalRamGb};
}

QList<ModelCatalogEntry> offeredEntries(const ModelCatalog &catalog, Platform platform)
{
    QList<ModelCatalogEntry> offered;
    for (const ModelCatalogEntry &entry : catalog.entries) {
        if (entry.supportedPlatforms.contains(platform))
            offered.append(entry);
    }
    // A stable sort is what keeps equal scores in catalogue order; scores 0.8, 0.9, 0.8 become
    // 0.9, then the two 0.8 entries as they stood.
    std::stable_sort(offered.begin(), offered.end(), [](const ModelCatalogEntry &a, const ModelCatalogEntry &b) {
        return a.benchmarkScore > b.benchmarkScore;
    });
    return offered;
}

std::optional<ModelCatalogEntry> recommendedEntry(const QList<ModelCatalogEntry> &offered, const HardwareChecker &checker)
{
    for (const ModelCatalogEntry &entry : offered) {
        if (checker.isEligible(entry))
            return entry;
    }
    return std::nullopt;
}

} // namespace quillon
