#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillon {

/// What a saved instruction prefix is only valid for.
struct InstructionPrefixKey
{
    /// The model file as it is on disk (modelFileIdentity).
    QByteArray modelFile;
    /// The llama.cpp build and the context settings (LlamaSession::cacheIdentity).
    std::string cacheIdentity;
    std::string systemMessage;
    std::string userOpening;

    [[nodiscard]] QByteArray digest() const;
};

/// What tells this model file from any other and from itself once rewritten, known without
/// reading it: its device, inode, size and modification and status-change times. Whatever
/// writes to the file moves its status-change time, which no program can set back. Empty when
/// the file cannot be examined.
[[nodiscard]] QByteArray modelFileIdentity(const QString &path);

/// A processed instruction prefix as llama.cpp restores it.
struct SavedInstructionPrefix
{
    std::vector<int32_t> tokens;
    std::vector<uint8_t> state;
};

/// Processed instruction prefixes in a folder, one file per instruction, so the first turn
/// after a restart starts from its instruction too. Each file carries the key it was made for
/// and a checksum of its whole content: a file for another model, build or text, a truncated
/// or a damaged one reads as none.
class InstructionPrefixStore
{
public:
    explicit InstructionPrefixStore(QString directory);

    [[nodiscard]] std::optional<SavedInstructionPrefix> load(const InstructionPrefixKey &key) const;
    /// Replaces the file of the key's instruction as a whole; false when it cannot be written.
    bool save(const InstructionPrefixKey &key, const SavedInstructionPrefix &prefix) const;
    void remove(const InstructionPrefixKey &key) const;
    /// The file that holds the prefix of the key's instruction, whatever model and build it was
    /// made for.
    [[nodiscard]] QString filePath(const InstructionPrefixKey &key) const;

private:
    QString m_directory;
};

} // namespace quillon
