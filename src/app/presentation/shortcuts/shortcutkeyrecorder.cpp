/*
 * Feeds the key presses of a whole window to a shortcut capture. The item installs itself as an
 * event filter on the window it is placed in and moves the filter when that window changes. Each
 * press is turned into a key code with its held modifiers and given to the capture, which decides
 * whether it cancels, is ignored or is committed.
 */
#include "presentation/shortcuts/shortcutkeyrecorder.h"

#include "core/shortcuts/physicalkeys.h"
#include "presentation/shortcuts/shortcutcapture.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace quillon {

ShortcutKeyRecorder::ShortcutKeyRecorder(QQuickItem *parent)
    : QQuickItem(parent)
{
}

ShortcutKeyRecorder::~ShortcutKeyRecorder()
{
    watchWindow(nullptr);
}

ShortcutCapture *ShortcutKeyRecorder::capture() const
{
    return m_capture;
}

void ShortcutKeyRecorder::setCapture(ShortcutCapture *capture)
{
    if (capture == m_capture)
        return;
    m_capture = capture;
    Q_EMIT captureChanged();
}

HotKey ShortcutKeyRecorder::recordedCombination(const QKeyEvent &event)
{
    HotKey recorded;
    recorded.usageCode = usageForKeysym(event.nativeVirtualKey());
    const std::optional<ShortcutModifier> ownModifier = modifierOfKey(recorded.usageCode);
    // X11 reports Caps Lock as a lock, not as a held key, and has no Fn modifier.
    const std::pair<Qt::KeyboardModifier, ShortcutModifier> held[] = {
        {Qt::AltModifier, ShortcutModifier::alt},
        {Qt::ControlModifier, ShortcutModifier::control},
        {Qt::MetaModifier, ShortcutModifier::meta},
        {Qt::ShiftModifier, ShortcutModifier::shift},
    };
    for (const auto &[qtModifier, modifier] : held) {
        // A modifier key does not count itself: Shift pressed with Shift reported as held gives no
        // modifiers, while P with Shift held gives Shift. For an ordinary key ownModifier is empty
        // and differs from every entry.
        if (event.modifiers().testFlag(qtModifier) && ownModifier != modifier)
            recorded.modifiers.append(modifier);
    }
    return recorded;
}

void ShortcutKeyRecorder::itemChange(ItemChange change, const ItemChangeData &value)
{
    // The window is null when the item leaves its scene, which takes the filter off.
    if (change == ItemSceneChange)
        watchWindow(value.window);
    QQuickItem::itemChange(change, value);
}

bool ShortcutKeyRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // Without a capture, presses are not swallowed and reach the focused item as usual.
    if (watched == m_window && event->type() == QEvent::KeyPress && m_capture) {
        // Recording may end inside; the recorder is then removed after this returns.
        m_capture->onRecorded(recordedCombination(*static_cast<QKeyEvent *>(event)));
        // Returning true stops the press here, so recording a combination does not also type into
        // or trigger the view.
        return true;
    }
    return QQuickItem::eventFilter(watched, event);
}

void ShortcutKeyRecorder::watchWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    // The filter comes off the old window first, or its keys would still reach this item. The
    // guarded pointer is null if that window is already destroyed.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

} // namespace quillon
