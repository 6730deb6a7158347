#pragma once

#include "core/models/hardwareeligibility.h"

namespace quillon {

/// Total memory as the kernel reports it (sysinfo).
class LinuxSystemInfo final : public SystemInfo
{
public:
    /// Throws std::runtime_error when the kernel does not answer.
    [[nodiscard]] int totalRamGb() const override;
};

/// Free space from statvfs on the directory, or on its nearest existing parent when the
/// directory is not there yet; DiskInfo::unknownFreeBytes when that fails too.
class DefaultDiskInfo final : public DiskInfo
{
public:
    [[nodiscard]] qint64 freeBytesOn(const QString &directory) const override;
};

} // namespace quillon
