/*
 * Answers two questions about the machine: how much memory it has, in whole gigabytes, and how
 * many bytes are free on the volume holding a directory. Memory comes from the kernel's block
 * listing first and from sysinfo when that yields zero. Only the memory probe throws; the disk
 * probe reports failure through its return value.
 */
#include "data/models/systemprobes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quillon {

namespace {

constexpr unsigned long long gib = 1ULL << 30;

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty. Trimming drops the trailing newline, which the
    // comparison with "1" relies on.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// Bytes in online memory blocks; 0 when the kernel lists none (no memory hot-plug support).
unsigned long long onlineBlockBytes(const QString &directory)
{
    bool valid = false;
    // The size is hexadecimal text without a prefix: "8000000" is 134217728 bytes, so 192 online
    // blocks make 24 GB.
    const unsigned long long blockSize = contentOf(directory + QStringLiteral("/block_size_bytes")).toULongLong(&valid, 16);
    if (!valid)
        return 0;
    unsigned long long online = 0;
    const QStringList blocks = QDir(directory).entryList({QStringLiteral("memory*")}, QDir::Dirs);
    for (const QString &block : blocks) {
        if (contentOf(directory + QLatin1Char('/') + block + QStringLiteral("/online")) == "1")
            ++online;
    }
    return online * blockSize;
}

} // namespace

LinuxSystemInfo::LinuxSystemInfo(QString memoryBlocksDirectory)
    : m_memoryBlocksDirectory(std::move(memoryBlocksDirectory))
{
}

int LinuxSystemInfo::totalRamGb() const
{
    // Rounds to the nearest gigabyte: 23.6 gives 24, 23.4 gives 23.
    if (const unsigned long long installed = onlineBlockBytes(m_memoryBlocksDirectory))
        return int((installed + gib / 2) / gib);
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        throw std::runtime_error(std::string("sysinfo failed: ") + std::strerror(errno));
    // totalram counts units of mem_unit bytes; widening first keeps the product from overflowing
    // where long is 32 bits.
    const unsigned long long managed = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    return int((managed + gib - 1) / gib);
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
    return qint64(volume.f_bavail) * qint64(volume.f_frsize);
}

} // namespace quillon
