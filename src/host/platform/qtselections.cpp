#include "platform/qtselections.h"

#include "platform/x11/xcbconnection.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quillon::host {

QtSelections::QtSelections(XcbConnection &connection)
    : m_connection(connection)
{
}

QString QtSelections::clipboardText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

QString QtSelections::primaryText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Selection);
}

void QtSelections::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void QtSelections::setPrimaryText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
}

bool QtSelections::ownsPrimary()
{
    return QGuiApplication::clipboard()->ownsSelection();
}

bool QtSelections::primaryOwnedBy(quint32 windowId)
{
    xcb_connection_t *c = m_connection.get();
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, XCB_ATOM_PRIMARY), nullptr));
    if (!reply || reply->owner == XCB_WINDOW_NONE || windowId == XCB_WINDOW_NONE)
        return false;
    // The server hands every client its own range of ids: the bits above the resource mask name
    // the client, so two windows with the same high bits come from the same connection.
    const quint32 clientBits = ~xcb_get_setup(c)->resource_id_mask;
    return (reply->owner & clientBits) == (windowId & clientBits);
}

} // namespace quillon::host
