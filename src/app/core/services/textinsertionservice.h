#pragma once

#include "channels/encodablevalue.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quillon {

namespace channels {
class MessengerEndpoint;
}

class ClipboardService;

/// The application's side of "com.quillon/text_insertion": returning to the application the user
/// was in, pasting into it and reading its selection. Never throws: a channel error is logged and
/// the operation answers false, none or nothing.
class TextInsertionService
{
public:
    static inline const QString channelName = QStringLiteral("com.quillon/text_insertion");

    TextInsertionService(channels::MessengerEndpoint &hostChannels, ClipboardService &clipboard);

    QCoro::Task<void> savePreviousApp();
    QCoro::Task<bool> activatePreviousApp();
    QCoro::Task<bool> simulateCopy();
    QCoro::Task<std::optional<QString>> getSelectedTextFromTerminal();
    QCoro::Task<bool> checkAccessibility();
    QCoro::Task<void> requestAccessibility();

    /// Puts text on the clipboard, brings the previous application back and pastes into it.
    /// True when the paste was posted; the clipboard keeps the text either way.
    QCoro::Task<bool> insertText(QString text);
    /// insertText in place of selected, the text the previous application still has selected:
    /// where its paste key would insert beside a selection (Emacs, gvim), that is deleted first.
    QCoro::Task<bool> replaceSelection(QString text, QString selected);

private:
    QCoro::Task<bool> paste(QString text, channels::EncodableValue arguments);

    channels::MessengerEndpoint &m_hostChannels;
    ClipboardService &m_clipboard;
};

} // namespace quillon
