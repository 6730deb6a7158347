#include "core/inference/utf8assembler.h"

namespace quillon {

namespace {

// Length of the character a lead byte opens; 0 for a continuation byte, 1 for anything that
// is no valid lead (it is passed on and decoded as a replacement character).
int sequenceLength(unsigned char byte)
{
    if ((byte & 0xC0) == 0x80)
        return 0;
    if ((byte & 0xE0) == 0xC0)
        return 2;
    if ((byte & 0xF0) == 0xE0)
        return 3;
    if ((byte & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Where the unfinished character at the end of text starts, or text.size() when it ends whole.
size_t completePrefixLength(const std::string &text)
{
    const size_t size = text.size();
    // A character has at most four bytes, so only the last three can start an unfinished one.
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const size_t start = size - back;
        const int length = sequenceLength(static_cast<unsigned char>(text[start]));
        if (length == 0)
            continue;
        return static_cast<size_t>(length) > back ? start : size;
    }
    return size;
}

} // namespace

QString Utf8Assembler::push(std::string_view bytes)
{
    m_pending.append(bytes);
    const size_t complete = completePrefixLength(m_pending);
    if (complete == 0)
        return {};
    QString text = QString::fromUtf8(m_pending.data(), static_cast<qsizetype>(complete));
    m_pending.erase(0, complete);
    return text;
}

QString Utf8Assembler::finish()
{
    QString text = QString::fromUtf8(m_pending.data(), static_cast<qsizetype>(m_pending.size()));
    m_pending.clear();
    return text;
}

} // namespace quillon
