#include "data/models/partialfilesink.h"

#include "data/models/sha256.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillon {

PartialFileSink::PartialFileSink(const QString &path, bool append, Sha256 &digest)
    : m_digest(digest)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    m_fd = ::open(QFile::encodeName(path).constData(), flags, 0644);
    if (m_fd < 0)
        throw std::runtime_error(std::string("cannot open the partial file: ") + std::strerror(errno));
    m_current.reserve(blockSize);
    m_thread = std::thread([this] { drain(); });
}

PartialFileSink::~PartialFileSink()
{
    try {
        close();
    } catch (...) {
        // The owner already asked for close() when it cared about the outcome.
    }
}

void PartialFileSink::write(const char *data, size_t size)
{
    throwIfFailed();
    while (size > 0) {
        const size_t taken = std::min(size, blockSize - m_current.size());
        m_current.insert(m_current.end(), data, data + taken);
        data += taken;
        size -= taken;
        if (m_current.size() == blockSize) {
            std::vector<char> next;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_queue.size() < blocksInFlight || m_error; });
                if (!m_spare.empty()) {
                    next = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            throwIfFailed();
            next.clear();
            next.reserve(blockSize);
            hand(std::exchange(m_current, std::move(next)));
        }
    }
}

void PartialFileSink::close()
{
    if (!m_thread.joinable())
        return;
    if (!m_current.empty())
        hand(std::exchange(m_current, {}));
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
    const int fd = std::exchange(m_fd, -1);
    const bool closed = ::close(fd) == 0;
    throwIfFailed();
    if (!closed)
        throw std::runtime_error(std::string("cannot close the partial file: ") + std::strerror(errno));
}

void PartialFileSink::hand(std::vector<char> block)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(block));
    }
    m_changed.notify_all();
}

void PartialFileSink::drain()
{
    for (;;) {
        std::vector<char> block;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                return;
            block = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            if (!m_error) {
                writeAll(block.data(), block.size());
                m_digest.add(block.data(), qint64(block.size()));
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_spare.size() < blocksInFlight)
                m_spare.push_back(std::move(block));
        }
        m_changed.notify_all();
    }
}

void PartialFileSink::writeAll(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::runtime_error(std::string("cannot write the partial file: ") + std::strerror(errno));
        data += written;
        size -= size_t(written);
    }
}

void PartialFileSink::throwIfFailed()
{
    std::lock_guard lock(m_mutex);
    if (m_error)
        std::rethrow_exception(m_error);
}

} // namespace quillon
