#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon {

class Sha256;

/// Where a download's bytes go: appended to the partial file and added to its running digest,
/// on a thread of its own, so that receiving, writing and hashing overlap. The network hands
/// out small pieces; they are gathered into large blocks, and at most a few blocks wait at any
/// time (the receiver waits when they are all full), so memory stays small whatever the file's
/// size. A block is hashed only once it is on disk, so the digest never covers bytes the file
/// lacks.
class PartialFileSink
{
public:
    static constexpr size_t blockSize = size_t(1) << 20;
    static constexpr size_t blocksInFlight = 16;

    /// Opens the file, truncated unless appending. The digest must cover the file's current
    /// bytes; it is updated from the sink's thread until close() returns. Throws
    /// std::runtime_error when the file cannot be opened.
    PartialFileSink(const QString &path, bool append, Sha256 &digest);
    /// Finishes what is queued and closes the file, if close() was not called.
    ~PartialFileSink();
    PartialFileSink(const PartialFileSink &) = delete;
    PartialFileSink &operator=(const PartialFileSink &) = delete;

    /// Throws the sink thread's error once one happened.
    void write(const char *data, size_t size);
    /// Writes what remains, waits for the sink's thread and closes the file; throws the first
    /// error met on the way.
    void close();

private:
    void hand(std::vector<char> block);
    void drain();
    void writeAll(const char *data, size_t size);
    void throwIfFailed();

    int m_fd = -1;
    Sha256 &m_digest;
    std::vector<char> m_current;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<char>> m_queue;
    std::vector<std::vector<char>> m_spare;
    bool m_closing = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace quillon
