#pragma once

#include <QString>

#include <functional>
#include <memory>

struct evp_md_ctx_st;

namespace quillon {

/// SHA-256 over a stream of bytes, through OpenSSL's EVP, which uses the processor's SHA
/// instructions: several times the speed of a portable implementation, and faster than the
/// network delivers a model.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256 &&) noexcept;
    Sha256 &operator=(Sha256 &&) noexcept;

    /// Back to the digest of nothing.
    void reset();
    void add(const char *data, qint64 size);
    /// Bytes added since the last reset.
    [[nodiscard]] qint64 bytes() const { return m_bytes; }
    /// Lower-case hexadecimal of what was added so far; more bytes may still follow.
    [[nodiscard]] QString hex() const;

private:
    struct Free
    {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_context;
    qint64 m_bytes = 0;
};

/// The digest of a whole file, read in large blocks, as lower-case hexadecimal. Stops with an
/// empty text when stop() answers true between blocks; throws std::runtime_error when the file
/// cannot be read.
[[nodiscard]] QString sha256OfFile(const QString &path, const std::function<bool()> &stop = {});

} // namespace quillon
