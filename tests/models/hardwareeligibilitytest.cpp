/*
 * Checks which catalogue entries a machine can run and what the system probes report about memory
 * and free space. The eligibility tests pass a made-up memory size to the checker, so they do not
 * depend on the machine. The probe tests read a small imitation of the kernel's memory block
 * folder, then the real system, whose own figures serve as the reference.
 */
#include "core/models/hardwareeligibility.h"
#include "data/models/systemprobes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Sets only what filtering, ranking and the memory check need; the other fields keep their
// defaults. Linux is the default platform, so an entry is offered here unless a test says
// otherwise.
ModelCatalogEntry entry(const QString &id, int minRamGb, double score, QList<Platform> platforms = {Platform::linux})
{
    ModelCatalogEntry e;
    e.id = id;
    e.minRamGb = minRamGb;
    e.benchmarkScore = score;
    e.supportedPlatforms = std::move(platforms);
    return e;
}

QStringList ids(const QList<ModelCatalogEntry> &entries)
{
    QStringList result;
    for (const ModelCatalogEntry &e : entries)
        result.append(e.id);
    return result;
}

} // namespace

TEST(HardwareChecker, EqualMemoryIsEnoughAndTheReasonNamesBothAmounts)
{
    const DefaultHardwareChecker checker(8);
    EXPECT_EQ(checker.reasonNotEligible(entry("eight", 8, 0.9)), std::nullopt);
    // The required amount comes first and the machine's own second: nine needed, eight present.
    EXPECT_EQ(checker.reasonNotEligible(entry("nine", 9, 0.9)), (HardwareIneligibility{9, 8}));
    EXPECT_EQ(ineligibilityText(HardwareIneligibility{16, 8}), "Needs at least 16 GB RAM. Your machine has 8 GB.");
    EXPECT_TRUE(checker.anyEntryRuns({entry("nine", 9, 0.9), entry("eight", 8, 0.8)}));
    EXPECT_FALSE(checker.anyEntryRuns({entry("nine", 9, 0.9)}));
    // An empty list has nothing that runs, so the answer is false, not vacuously true.
    EXPECT_FALSE(checker.anyEntryRuns({}));
}

TEST(HardwareChecker, OffersThisPlatformsEntriesBestFirstAndRecommendsTheBestThatRuns)
{
    ModelCatalog catalog;
    catalog.entries = {
        entry("four", 4, 0.80),
        entry("mac-only", 1, 0.99, {Platform::macos}),
        entry("sixteen", 16, 0.95),
        entry("eight", 8, 0.90),
        entry("also-four", 4, 0.80),
    };
    // Without a platform argument the entries for the running system are meant. That drops
    // mac-only although it has the highest score.
    const QList<ModelCatalogEntry> offered = offeredEntries(catalog);
    // Equal scores keep their catalogue order.
    EXPECT_EQ(ids(offered), (QStringList{"sixteen", "eight", "four", "also-four"}));
    // The list is already best first. With 8 GB, sixteen is passed over and eight fits exactly;
    // with 2 GB even the 4 GB entries are too large and nothing is recommended.
    EXPECT_EQ(recommendedEntry(offered, DefaultHardwareChecker(8))->id, "eight");
    EXPECT_EQ(recommendedEntry(offered, DefaultHardwareChecker(64))->id, "sixteen");
    EXPECT_EQ(recommendedEntry(offered, DefaultHardwareChecker(2)), std::nullopt);
    EXPECT_EQ(ids(offeredEntries(catalog, Platform::macos)), (QStringList{"mac-only"}));
}

TEST(SystemProbes, MemoryIsTheInstalledSizeNotWhatIsLeftForPrograms)
{
    // The kernel's memory blocks of a 24 GB machine: 192 blocks of 128 MiB, two of them offline.
    QTemporaryDir blocks;
    // Creates the parent folder first, since each block has a folder of its own.
    const auto write = [&](const QString &path, const QByteArray &content) {
        QDir().mkpath(QFileInfo(blocks.filePath(path)).path());
        QFile file(blocks.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // The size is hexadecimal without a prefix: 0x8000000 is 134217728 bytes, or 128 MiB. The 192
    // online blocks make 24576 MiB, which is 24 GB.
    write(QStringLiteral("block_size_bytes"), "8000000\n");
    for (int i = 0; i < 194; ++i)
        write(QStringLiteral("memory%1/online").arg(i), i < 192 ? "1\n" : "0\n");
    EXPECT_EQ(LinuxSystemInfo(blocks.path()).totalRamGb(), 24);

    // Without blocks: the kernel's own figure, which lacks what firmware and kernel keep, rounded up.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    const QByteArray first = meminfo.readLine(); // MemTotal:  16314220 kB
    // The second word of the line is the amount in KiB. A line of another shape gives 0, which the
    // next assertion catches.
    const qint64 kib = first.simplified().split(' ').value(1).toLongLong();
    ASSERT_GT(kib, 0);
    // There is no folder of that name, which forces the fallback. Adding one less than a GiB in
    // KiB before the shift rounds up: 16314220 + 1048575 is 17362795, and shifted by 20 bits that
    // is 16. A whole number of GiB stays as it is.
    EXPECT_EQ(LinuxSystemInfo(blocks.filePath(QStringLiteral("none"))).totalRamGb(), int((kib + (1 << 20) - 1) >> 20));
}

TEST(SystemProbes, FreeSpaceIsTheVolumesAndAFolderNotYetMadeAsksItsParent)
{
    QTemporaryDir dir;
    const DefaultDiskInfo disk;
    const qint64 free = disk.freeBytesOn(dir.path());
    const qint64 reference = QStorageInfo(dir.path()).bytesAvailable();
    EXPECT_GT(free, 0);
    EXPECT_NE(free, DiskInfo::unknownFreeBytes);
    // Other programs write meanwhile: the two readings agree within 64 MiB.
    EXPECT_LT(std::abs(free - reference), qint64(64) << 20);
    // Two levels are missing here, so the probe has to climb until it finds a folder that exists.
    const qint64 notYetMade = disk.freeBytesOn(dir.path() + QStringLiteral("/models/deeper"));
    EXPECT_LT(std::abs(notYetMade - reference), qint64(64) << 20);
}
