/*
 * Keeps one event filter on whichever window currently holds the dialog's root item. When the item
 * or its window changes, the filter moves along. Key presses made with the focus inside the item
 * go to the handler, whose answer decides whether they travel on.
 */
#include "presentation/dialogs/dialogkeyfilter.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace quillon {

DialogKeyFilter::DialogKeyFilter(QObject *parent) : QObject(parent) {}

void DialogKeyFilter::setScope(QQuickItem *scope)
{
    if (scope == m_scope)
        return;
    // Otherwise the former scope could still move the filter to its own window.
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (m_scope)
        connect(m_scope, &QQuickItem::windowChanged, this, &DialogKeyFilter::watchWindow);
    // windowChanged reports only later changes, so the present window is taken up here.
    watchWindow(m_scope ? m_scope->window() : nullptr);
    Q_EMIT scopeChanged();
}

void DialogKeyFilter::setHandler(QObject *handler)
{
    if (handler == m_handler)
        return;
    m_handler = handler;
    Q_EMIT handlerChanged();
}

void DialogKeyFilter::watchWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool DialogKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress || !m_scope)
        return false;
    // Null when no handler is set or the object is not a DialogKeyHandler; keys then pass through.
    auto *handler = dynamic_cast<DialogKeyHandler *>(m_handler.data());
    QQuickItem *focused = m_window->activeFocusItem();
    // isAncestorOf does not count the item itself, hence the separate comparison.
    if (!handler || !focused || (focused != m_scope && !m_scope->isAncestorOf(focused)))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    return handler->handleKey(key->key(), key->modifiers(), key->isAutoRepeat());
}

} // namespace quillon
