/*
 * Writes downloaded bytes to a POSIX descriptor and feeds the same bytes to a digest the caller
 * owns, which must outlive the sink. Failed system calls surface as exceptions carrying the errno
 * text.
 */
#include "data/models/partialfilesink.h"

#include "core/models/sha256.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quillon {

namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

PartialFileSink::PartialFileSink(const QString &path, bool append, Sha256 &digest)
    : m_digest(digest)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    m_fd = ::open(QFile::encodeName(path).constData(), flags, 0644);
    if (m_fd < 0)
        fail("cannot open the partial file");
}

PartialFileSink::~PartialFileSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PartialFileSink::write(const char *data, size_t size)
{
    const char *next = data;
    size_t left = size;
    while (left > 0) {
        // One call may take only part of the block, so the loop advances by what was accepted:
        // 1000 bytes with 600 taken leaves 400.
        const ssize_t written = ::write(m_fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail("cannot write the partial file");
        next += written;
        left -= size_t(written);
    }
    m_digest.add(data, qint64(size));
}

void PartialFileSink::close()
{
    // The member becomes -1 before the result is checked, so the destructor cannot close the
    // descriptor again after a throw.
    if (m_fd >= 0 && ::close(std::exchange(m_fd, -1)) != 0)
        fail("cannot close the partial file");
}

} // namespace quillon
