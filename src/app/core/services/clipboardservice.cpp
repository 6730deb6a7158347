/*
 * Writes and reads plain text through Qt's application-wide clipboard, naming Clipboard mode on
 * both sides so that the separate X11 mouse selection stays out of it.
 */
#include "core/services/clipboardservice.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillon {

void ClipboardService::copyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

std::optional<QString> ClipboardService::getFromClipboard() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

} // namespace quillon
