/*
 * Asks the kernel for total memory and for a volume's free space; a failed memory query throws,
 * while a failed space query gives a marker value.
 */
#include "data/models/systemprobes.h"

#include <QDir>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quillon {

int LinuxSystemInfo::totalRamGb() const
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        throw std::runtime_error(std::string("sysinfo failed: ") + std::strerror(errno));
    // The kernel counts memory in units of mem_unit bytes, and the product is formed in 64 bits.
    const unsigned long long bytes = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    // Rounds down to whole GiB: 15.6 GiB gives 15.
    return int(bytes >> 30);
}

qint64 DefaultDiskInfo::freeBytesOn(const QString &directory) const
{
    // The model folder may not exist before the first download; its volume is its parent's.
    QString path = QFileInfo(directory).absoluteFilePath();
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        // The root is its own parent, which ends the climb.
        if (parent == path)
            return unknownFreeBytes;
        path = parent;
    }
    struct statvfs volume {};
    if (statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return unknownFreeBytes;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    return qint64(volume.f_bavail) * qint64(volume.f_frsize);
}

} // namespace quillon
