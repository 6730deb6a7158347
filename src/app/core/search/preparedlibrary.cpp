/*
 * Builds a preparation in one pass over the delivered prompts, looking each up by id in the basis.
 * Title and content are compared separately, so an edited title still lets the lower-cased content
 * be reused. Entries are appended in prompt order, so one position serves both lists.
 */
#include "core/search/preparedlibrary.h"

#include <QHash>

#include <atomic>

namespace quillon {

namespace {
// Incremented before use, so serials start at 1 and 0 stays free to mean "no basis". Atomic, so
// preparations on different threads get distinct serials.
std::atomic<quint64> lastSerial{0};

// True when both hold the same text; strings already shared are not compared character by
// character.
bool sameText(const QString &a, const QString &b) noexcept
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
} // namespace

std::shared_ptr<const PreparedLibrary> PreparedLibrary::prepare(QList<Prompt> prompts,
                                                                const std::shared_ptr<const PreparedLibrary> &basis)
{
    auto prepared = std::shared_ptr<PreparedLibrary>(new PreparedLibrary);
    prepared->m_serial = ++lastSerial;

    QHash<qint64, qsizetype> basisById;
    if (basis) {
        prepared->m_basisSerial = basis->m_serial;
        basisById.reserve(basis->size());
        for (qsizetype i = 0; i < basis->size(); ++i)
            basisById.insert(basis->m_prompts[i].id, i);
    }

    std::vector<Entry> &entries = prepared->m_entries;
    entries.reserve(static_cast<size_t>(prompts.size()));
    for (Prompt &prompt : prompts) {
        Entry entry;
        bool sameTitle = false;
        bool sameContent = false;
        const auto found = basisById.constFind(prompt.id);
        if (found != basisById.cend()) {
            const Prompt &old = basis->m_prompts[*found];
            const Entry &oldEntry = basis->m_entries[static_cast<size_t>(*found)];
            sameTitle = sameText(old.title, prompt.title);
            sameContent = sameText(old.content, prompt.content);
            if (sameTitle) {
                // Takes the basis's string in place of the equal new one, so both preparations
                // share its storage and the next sameText can succeed on the pointer alone.
                prompt.title = old.title;
                entry.lowerTitle = oldEntry.lowerTitle;
            }
            if (sameContent) {
                prompt.content = old.content;
                entry.lowerContent = oldEntry.lowerContent;
            }
            if (sameTitle && sameContent)
                entry.sameTextInBasis = *found;
        }
        if (!sameTitle)
            entry.lowerTitle = prompt.title.toLower();
        if (!sameContent)
            entry.lowerContent = prompt.content.toLower();
        // Lengths come from the original text, because lower-casing can change a string's length.
        entry.titleLength = prompt.title.size();
        entry.contentLength = prompt.content.size();
        entry.usageCount = prompt.usageCount;
        entry.lastUsedValid = prompt.lastUsedAt.isValid();
        if (entry.lastUsedValid)
            entry.lastUsedMsecs = prompt.lastUsedAt.toMSecsSinceEpoch();
        entries.push_back(std::move(entry));
    }
    // Moved only after the loop, which still swaps shared strings into these prompts.
    prepared->m_prompts = std::move(prompts);
    return prepared;
}

} // namespace quillon
