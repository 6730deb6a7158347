#pragma once

#include "core/library/prompt.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace quillon {

/// The prompt library made ready for ranking: every title and content lower-cased, once.
///
/// The store delivers the whole library again after every write, although a write is usually
/// one prompt used or edited. Preparing a delivery against the previous preparation reuses the
/// lower-cased text, and the very strings, of every prompt whose title and content did not
/// change, so the copies just read from the store are released where the preparation runs and
/// the ranker can keep its matches for those prompts. A preparation never changes once built:
/// it is made on a worker thread and read on the UI thread.
class PreparedLibrary final
{
public:
    /// What ranking reads of one prompt, kept together so a scan touches little else.
    struct Entry
    {
        QString lowerTitle;
        QString lowerContent;
        qsizetype titleLength = 0;
        qsizetype contentLength = 0;
        int usageCount = 0;
        bool lastUsedValid = false;
        qint64 lastUsedMsecs = 0;
        /// The prompt's position in the basis when its title and content are the same there;
        /// -1 for a prompt that is new or whose text changed.
        qsizetype sameTextInBasis = -1;
    };

    /// Prepares prompts, reusing what basis (which may be null) already holds for them.
    [[nodiscard]] static std::shared_ptr<const PreparedLibrary> prepare(QList<Prompt> prompts,
                                                                         const std::shared_ptr<const PreparedLibrary> &basis);

    [[nodiscard]] const QList<Prompt> &prompts() const noexcept { return m_prompts; }
    [[nodiscard]] const std::vector<Entry> &entries() const noexcept { return m_entries; }
    [[nodiscard]] qsizetype size() const noexcept { return m_prompts.size(); }

    /// Distinguishes preparations; the basis is named by its serial, since its address may be
    /// reused once it is gone.
    [[nodiscard]] quint64 serial() const noexcept { return m_serial; }
    /// The serial of the preparation that sameTextInBasis refers to; 0 when there was none.
    [[nodiscard]] quint64 basisSerial() const noexcept { return m_basisSerial; }

private:
    PreparedLibrary() = default;

    QList<Prompt> m_prompts;
    std::vector<Entry> m_entries;
    quint64 m_serial = 0;
    quint64 m_basisSerial = 0;
};

} // namespace quillon
