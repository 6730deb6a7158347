/*
 * Passes on PRIMARY changes made by other applications through a single clipboard connection,
 * which watchPrimary replaces and the destructor ends.
 */
#include "platform/qtselectionwatch.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quillon::host {

QtSelectionWatch::~QtSelectionWatch()
{
    // The connection's context object is the clipboard, not this watch, so it would not end by
    // itself here.
    QObject::disconnect(m_connection);
}

void QtSelectionWatch::watchPrimary(std::function<void()> onChange)
{
    // Comes before the empty check, so an empty onChange stops the watch and a repeated call
    // replaces the callback.
    QObject::disconnect(m_connection);
    if (!onChange)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    m_connection = QObject::connect(clipboard, &QClipboard::selectionChanged, clipboard,
                                    [clipboard, onChange = std::move(onChange)] {
                                        // Our own PRIMARY (a paste into a terminal) is not the user's selection.
                                        if (!clipboard->ownsSelection())
                                            onChange();
                                    });
}

} // namespace quillon::host
