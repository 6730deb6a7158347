#pragma once

#include <QString>

#include <optional>

namespace quillon {

/// The system clipboard as plain text.
class ClipboardService
{
public:
    virtual ~ClipboardService() = default;

    virtual void copyToClipboard(const QString &text);
    /// None when the clipboard holds no text.
    [[nodiscard]] virtual std::optional<QString> getFromClipboard() const;
};

} // namespace quillon
