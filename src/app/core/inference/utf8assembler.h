#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quillon {

/// Byte-level tokenizers cut text anywhere, also inside a multi-byte UTF-8 character. This holds
/// back an unfinished character at the end of a piece until the bytes that complete it arrive,
/// so every piece handed on is whole text.
class Utf8Assembler
{
public:
    /// The text of every character completed by bytes; an unfinished one at the end waits.
    [[nodiscard]] QString push(std::string_view bytes);
    /// What is still held back when the stream ends, decoded as it is (invalid bytes become U+FFFD).
    [[nodiscard]] QString finish();

private:
    std::string m_pending;
};

} // namespace quillon
