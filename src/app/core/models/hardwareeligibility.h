#pragma once

#include "core/models/modelcatalog.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillon {

/// Why one entry cannot run on this machine.
struct HardwareIneligibility
{
    /// The entry's least memory, in gigabytes.
    int requiredGb = 0;
    /// The machine's total memory, in gigabytes.
    int availableGb = 0;

    friend bool operator==(const HardwareIneligibility &, const HardwareIneligibility &) = default;
};

/// "Needs at least <required> GB RAM. Your machine has <available> GB."
[[nodiscard]] QString ineligibilityText(const HardwareIneligibility &reason);

/// The machine's memory.
class SystemInfo
{
public:
    virtual ~SystemInfo() = default;
    /// Total physical memory in whole gigabytes of 2^30 bytes, rounded down. Throws when the
    /// system cannot tell.
    [[nodiscard]] virtual int totalRamGb() const = 0;
};

/// Free space where model files go.
class DiskInfo
{
public:
    /// What a probe that cannot measure reports (2^62), so that it never blocks a download.
    static constexpr qint64 unknownFreeBytes = qint64(1) << 62;

    virtual ~DiskInfo() = default;
    /// Bytes available to the user on the volume that holds the directory; never throws.
    [[nodiscard]] virtual qint64 freeBytesOn(const QString &directory) const = 0;
};

/// Which entries this machine can run. Free disk space plays no part: it is tested when a
/// download starts.
class HardwareChecker
{
public:
    virtual ~HardwareChecker() = default;
    [[nodiscard]] virtual bool anyEntryRuns(const QList<ModelCatalogEntry> &entries) const = 0;
    /// None for an entry the machine can run.
    [[nodiscard]] virtual std::optional<HardwareIneligibility> reasonNotEligible(const ModelCatalogEntry &entry) const = 0;
    [[nodiscard]] bool isEligible(const ModelCatalogEntry &entry) const { return !reasonNotEligible(entry); }
};

/// Eligible means the machine's total memory is at least the entry's min_ram_gb.
class DefaultHardwareChecker final : public HardwareChecker
{
public:
    /// The memory is taken once, here.
    explicit DefaultHardwareChecker(int totalRamGb);

    [[nodiscard]] int totalRamGb() const { return m_totalRamGb; }
    [[nodiscard]] bool anyEntryRuns(const QList<ModelCatalogEntry> &entries) const override;
    [[nodiscard]] std::optional<HardwareIneligibility> reasonNotEligible(const ModelCatalogEntry &entry) const override;

private:
    int m_totalRamGb;
};

/// The catalogue's entries made for the platform, best benchmark score first; equal scores keep
/// their catalogue order.
[[nodiscard]] QList<ModelCatalogEntry> offeredEntries(const ModelCatalog &catalog,
                                                      Platform platform = runningPlatform);

/// The first eligible entry of an offered list (see offeredEntries), or none.
[[nodiscard]] std::optional<ModelCatalogEntry> recommendedEntry(const QList<ModelCatalogEntry> &offered,
                                                                const HardwareChecker &checker);

} // namespace quillon
