#pragma once

#include "core/models/hardwareeligibility.h"

#include <QString>

namespace quillon {

/// The memory installed in the machine, as its owner knows it ("24 GB"): the online memory
/// blocks the kernel lists in memoryBlocksDirectory. Where it lists none, what the kernel
/// manages (sysinfo), which leaves out what firmware and the kernel itself keep, rounded up to
/// whole gigabytes.
class LinuxSystemInfo final : public SystemInfo
{
public:
    explicit LinuxSystemInfo(QString memoryBlocksDirectory = QStringLiteral("/sys/devices/system/memory"));
    /// Throws std::runtime_error when the kernel does not answer.
    [[nodiscard]] int totalRamGb() const override;

private:
    QString m_memoryBlocksDirectory;
};

/// Free space from statvfs on the directory, or on its nearest existing parent when the
/// directory is not there yet; DiskInfo::unknownFreeBytes when that fails too.
class DefaultDiskInfo final : public DiskInfo
{
public:
    [[nodiscard]] qint64 freeBytesOn(const QString &directory) const override;
};

} // namespace quillon
