/*
 * Keeps processed prefixes on disk and hands one back only if it matches the full key. The file
 * name depends on the instruction alone, while the key digest inside the file also covers the
 * model file and the cache identity, so a changed model finds the old file, rejects it, and the
 * next save replaces it. save() and load() must agree on field order and number widths, because
 * the format has no field tags. Every reason for rejecting a file gives the same empty result.
 */
#include "core/inference/instructionprefixstore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace quillon {

namespace {

// The file: magic, format, key digest, token count and tokens, state size and state, then the
// SHA-256 of everything before it. Numbers are little-endian, as on every machine llama.cpp runs.
constexpr char magic[8] = {'Q', 'P', 'R', 'E', 'F', 'I', 'X', '1'};
constexpr int digestSize = 32;

// Writes the low byte first: 0x0102 in 4 bytes becomes 02 01 00 00. Bits above the given width are
// dropped, and bytes may be at most 8.
void appendNumber(QByteArray &out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A cursor over bytes it does not own, so the data must outlive it and the views it returns. A
// read that does not fit returns nothing and leaves the position where it was.
class Reader
{
public:
    explicit Reader(QByteArrayView data) : m_data(data) {}

    std::optional<uint64_t> number(int bytes)
    {
        if (remaining() < static_cast<qsizetype>(bytes))
            return std::nullopt;
        uint64_t value = 0;
        // The step through uint8_t matters: where char is signed, a byte of 0xFF would otherwise
        // widen to all ones and overwrite the higher bytes.
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint64_t>(static_cast<uint8_t>(m_data[m_at + i])) << (8 * i);
        m_at += bytes;
        return value;
    }
    std::optional<QByteArrayView> bytes(uint64_t count)
    {
        // Compared as 64-bit unsigned, so a huge count read from a file is refused before it is
        // narrowed to qsizetype.
        if (static_cast<uint64_t>(remaining()) < count)
            return std::nullopt;
        const QByteArrayView view = m_data.sliced(m_at, static_cast<qsizetype>(count));
        m_at += static_cast<qsizetype>(count);
        return view;
    }
    [[nodiscard]] qsizetype remaining() const { return m_data.size() - m_at; }

private:
    QByteArrayView m_data;
    qsizetype m_at = 0;
};

QByteArray sha256(QByteArrayView data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

} // namespace

QByteArray InstructionPrefixKey::digest() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Lengths first, so no two different keys run together into the same bytes.
    for (const QByteArray &part : {modelFile, QByteArray::fromStdString(cacheIdentity),
                                   QByteArray::fromStdString(systemMessage), QByteArray::fromStdString(userOpening)}) {
        // With the length in front, "ab" then "c" hashes differently from "a" then "bc".
        QByteArray length;
        appendNumber(length, static_cast<uint64_t>(part.size()), 8);
        hash.addData(length);
        hash.addData(part);
    }
    return hash.result();
}

QByteArray modelFileIdentity(const QString &path)
{
    struct stat file{};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return {};
    QByteArray identity;
    for (const uint64_t part :
         {static_cast<uint64_t>(file.st_dev), static_cast<uint64_t>(file.st_ino), static_cast<uint64_t>(file.st_size),
          static_cast<uint64_t>(file.st_mtim.tv_sec), static_cast<uint64_t>(file.st_mtim.tv_nsec),
          static_cast<uint64_t>(file.st_ctim.tv_sec), static_cast<uint64_t>(file.st_ctim.tv_nsec)})
        appendNumber(identity, part, 8);
    return identity;
}

InstructionPrefixStore::InstructionPrefixStore(QString directory)
    : m_directory(std::move(directory))
{
}

QString InstructionPrefixStore::filePath(const InstructionPrefixKey &key) const
{
    // The zero byte marks where the system message ends, so moving text from one part to the other
    // changes the name.
    const QByteArray instruction
        = QByteArray::fromStdString(key.systemMessage) + '\0' + QByteArray::fromStdString(key.userOpening);
    const QByteArray name = sha256(instruction).toHex().left(16);
    return m_directory + QStringLiteral("/") + QString::fromLatin1(name) + QStringLiteral(".prefix");
}

std::optional<SavedInstructionPrefix> InstructionPrefixStore::load(const InstructionPrefixKey &key) const
{
    QFile file(filePath(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.readAll();
    // The size is tested first because chopped() and last() require at least digestSize bytes.
    if (content.size() < digestSize
        || sha256(QByteArrayView(content).chopped(digestSize)) != QByteArrayView(content).last(digestSize))
        return std::nullopt;

    Reader reader(QByteArrayView(content).chopped(digestSize));
    // Each read runs only if the one before it succeeded, so a single early failure leaves all
    // later values empty and one test at the end is enough.
    const auto fileMagic = reader.bytes(sizeof magic);
    const auto fileKey = fileMagic ? reader.bytes(digestSize) : std::nullopt;
    if (!fileKey || *fileMagic != QByteArrayView(magic, sizeof magic) || *fileKey != key.digest())
        return std::nullopt;
    const auto tokenCount = reader.number(4);
    // The count has at most 32 bits, so multiplying it by 4 cannot overflow the 64-bit value.
    const auto tokenBytes = tokenCount ? reader.bytes(*tokenCount * 4) : std::nullopt;
    const auto stateSize = tokenBytes ? reader.number(8) : std::nullopt;
    const auto state = stateSize ? reader.bytes(*stateSize) : std::nullopt;
    if (!state || reader.remaining() != 0)
        return std::nullopt;

    SavedInstructionPrefix saved;
    // Sized only after the token bytes were found to be present, so the count cannot ask for more
    // memory than the file's length justifies. It also means number(4) below always has a value.
    saved.tokens.resize(static_cast<size_t>(*tokenCount));
    Reader tokens(*tokenBytes);
    for (int32_t &token : saved.tokens)
        token = static_cast<int32_t>(static_cast<uint32_t>(*tokens.number(4)));
    saved.state.assign(state->begin(), state->end());
    return saved;
}

bool InstructionPrefixStore::save(const InstructionPrefixKey &key, const SavedInstructionPrefix &prefix) const
{
    QByteArray content;
    content.reserve(static_cast<qsizetype>(64 + 4 * prefix.tokens.size() + prefix.state.size()));
    content.append(magic, sizeof magic);
    content.append(key.digest());
    appendNumber(content, prefix.tokens.size(), 4);
    for (const int32_t token : prefix.tokens)
        appendNumber(content, static_cast<uint32_t>(token), 4);
    appendNumber(content, prefix.state.size(), 8);
    content.append(reinterpret_cast<const char *>(prefix.state.data()), static_cast<qsizetype>(prefix.state.size()));
    // The checksum is computed before append() changes content, so it covers everything up to
    // itself.
    content.append(sha256(content));

    if (!QDir().mkpath(m_directory))
        return false;
    // Written aside and renamed over the old file: a crash leaves the old file or the new one.
    QSaveFile file(filePath(key));
    // commit() is reached only after a complete write; otherwise the temporary file is discarded
    // and the old one stays.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

void InstructionPrefixStore::remove(const InstructionPrefixKey &key) const
{
    // Deletes the instruction's file even if it was saved for another model or build, as the
    // stored key is not compared.
    QFile::remove(filePath(key));
}

} // namespace quillon
