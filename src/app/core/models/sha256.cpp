/*
 * Computes SHA-256 piece by piece through an OpenSSL context, and digests whole files block by
 * block on top of that. Failures of OpenSSL or of reading are thrown as std::runtime_error.
 */
#include "core/models/sha256.h"

#include <QFile>

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace quillon {

void Sha256::Free::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

Sha256::Sha256()
{
    reset();
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256 &&) noexcept = default;
Sha256 &Sha256::operator=(Sha256 &&) noexcept = default;

void Sha256::reset()
{
    // A fresh context each time, so reset also revives a moved-from object, whose pointer is null.
    m_context.reset(EVP_MD_CTX_new());
    if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    m_bytes = 0;
}

void Sha256::add(const char *data, qint64 size)
{
    // The size must not be negative: the cast to size_t would turn -1 into a huge length.
    if (EVP_DigestUpdate(m_context.get(), data, size_t(size)) != 1)
        throw std::runtime_error("SHA-256 failed");
    m_bytes += size;
}

QString Sha256::hex() const
{
    // Finishing ends a context, so a copy is finished and the original can take more bytes.
    std::unique_ptr<evp_md_ctx_st, Free> copy(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), m_context.get()) != 1
        || EVP_DigestFinal_ex(copy.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 could not be finished");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString sha256OfFile(const QString &path, const std::function<bool()> &stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    Sha256 digest;
    // Blocks that stay in the processor cache between the read and the hash.
    std::vector<char> block(size_t(256) << 10);
    for (;;) {
        // Asked before the first read too, so a stop that is already true returns without reading.
        if (stop && stop())
            return {};
        const qint64 read = file.read(block.data(), qint64(block.size()));
        if (read < 0)
            throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        // Zero means the end of the file; an empty file yields the digest of no bytes.
        if (read == 0)
            return digest.hex();
        digest.add(block.data(), read);
    }
}

} // namespace quillon
