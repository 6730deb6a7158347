#pragma once

#include <QString>

namespace quillon {

class Sha256;

/// Where a download's bytes go: appended to the partial file and added to its running digest,
/// on the thread that receives them, while they are still in that processor's cache. Handing
/// them to a writer or hasher thread looked like overlap but cost more than it saved: every
/// byte then crosses between cores (measured here: twice the processor time of the whole
/// download), and on a machine with few cores the extra threads crowd out the user-interface
/// thread. Bytes are hashed only once they are in the file, so the digest never covers bytes
/// the file lacks.
class PartialFileSink
{
public:
    /// Opens the file, truncated unless appending. The digest must cover the file's current
    /// bytes. Throws std::runtime_error when the file cannot be opened.
    PartialFileSink(const QString &path, bool append, Sha256 &digest);
    ~PartialFileSink();
    PartialFileSink(const PartialFileSink &) = delete;
    PartialFileSink &operator=(const PartialFileSink &) = delete;

    /// Throws std::runtime_error when the file cannot be written.
    void write(const char *data, size_t size);
    /// Throws std::runtime_error when the file system reports a late write error.
    void close();

private:
    int m_fd = -1;
    Sha256 &m_digest;
};

} // namespace quillon
