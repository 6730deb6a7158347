/*
 * Wires one TrayService to a temporary prompt store, in-memory hot-keys and a recording clipboard,
 * so that a test can drive the menu and inspect the effects. Clicks come back through the
 * counters, raised by the three callbacks, and through the lists, filled by the two signals.
 * Entries are read from the live menu, so a test that changes the store or a setting refreshes the
 * menu, or polls it, before reading.
 */
#pragma once

#include "channels/channelmessenger.h"
#include "core/services/clipboardservice.h"
#include "core/services/textinsertionservice.h"
#include "core/shortcuts/shortcutservice.h"
#include "presentation/tray/trayservice.h"
#include "../shortcuts/fakehotkeyservice.h"
#include "await.h"
#include "tempdatabase.h"

#include <QAction>
#include <QMenu>

namespace quillon::test {

class RecordingClipboard final : public ClipboardService
{
public:
    QStringList copied;
    void copyToClipboard(const QString &text) override { copied.append(text); }
};

/// A tray over a real prompt store, with hot-keys in memory, no host behind the channels, and
/// callbacks and events counted.
struct TrayFixture
{
    TempDatabase store;
    FakeHotKeyService hotKeys;
    ShortcutService shortcuts{nullptr, hotKeys};
    channels::ChannelMessenger noHost;
    RecordingClipboard clipboard;
    TextInsertionService textInsertion{noHost.appSide(), clipboard};
    int showWindowCalls = 0;
    int newPromptCalls = 0;
    int quitCalls = 0;
    // Members are constructed in declaration order, so the tray has to stay below everything
    // passed to it here. The callbacks capture this, which ties them to the fixture's address.
    TrayService tray{store.database, shortcuts, textInsertion, clipboard,
                     TrayCallbacks{[this] { ++showWindowCalls; }, [this] { ++newPromptCalls; }, [this] { ++quitCalls; }}};
    QList<TrayAction> events;
    QStringList promptContents;

    TrayFixture()
    {
        QObject::connect(&tray, &TrayService::actions, [this](TrayAction action) { events.append(action); });
        QObject::connect(&tray, &TrayService::promptContent, [this](const QString &content) { promptContents.append(content); });
    }

    /// "key: text", "key: text (disabled)" or "---" per entry, in menu order.
    [[nodiscard]] QStringList entries() const
    {
        QStringList lines;
        for (const QAction *action : tray.menu().actions()) {
            if (action->isSeparator())
                lines.append(QStringLiteral("---"));
            else
                lines.append(action->objectName() + QStringLiteral(": ") + action->text()
                             + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
        }
        return lines;
    }

    // Null when no entry has the key, which lets tests poll until an entry appears.
    [[nodiscard]] QAction *entry(const QString &key) const
    {
        for (QAction *action : tray.menu().actions()) {
            if (action->objectName() == key)
                return action;
        }
        return nullptr;
    }

    // Waits for the store and returns the new id, from which tests build the "prompt_<id>" keys.
    qint64 createPrompt(const QString &title, const QString &content)
    {
        return await(store.database.createPrompt(content, std::nullopt, title));
    }
};

} // namespace quillon::test
