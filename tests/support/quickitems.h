#pragma once

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <algorithm>

namespace quillon::test {

/// The items below root with that object name, in drawing order. A Repeater's items are not
/// QObject children of what holds them, so findChild misses them: this walks the item tree.
inline QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        found += itemsNamed(child, name);
    }
    return found;
}

/// The first item below root with that name that the user sees (shown and not faded out), or null.
inline QQuickItem *visibleItem(QQuickItem *root, const QString &name)
{
    for (QQuickItem *item : itemsNamed(root, name)) {
        if (item->isVisible() && item->opacity() > 0)
            return item;
    }
    return nullptr;
}

/// The text of the visible item of that name; empty when none shows.
inline QString visibleText(QQuickItem *root, const QString &name)
{
    const QQuickItem *item = visibleItem(root, name);
    return item ? item->property("text").toString() : QString();
}

/// Waits until the visible item of that name takes clicks; null when it never does.
inline QQuickItem *waitForClickable(QQuickItem *root, const QString &name, int timeoutMs = 10000)
{
    QQuickItem *item = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        item = visibleItem(root, name);
        return item && item->isEnabled() && item->width() > 0;
    }, timeoutMs);
    return shown ? item : nullptr;
}

/// Where the item's centre is in its window, and on the screen.
inline QPoint sceneCentre(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}
inline QPoint screenCentre(const QQuickItem *item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

/// Waits until the window has drawn a frame from now on. Items are laid out anew before a frame,
/// so after it an item sits where the user sees it (a page scrolled just now, a layout that moved).
inline bool waitForFrame(QQuickWindow *window)
{
    bool drawn = false;
    const QObject context;
    QObject::connect(window, &QQuickWindow::frameSwapped, &context, [&drawn] { drawn = true; });
    window->update();
    return QTest::qWaitFor([&drawn] { return drawn; }, 5000);
}

/// A left click on the item's centre, delivered to its window.
inline void click(QQuickItem *item)
{
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, sceneCentre(item));
}

/// Scrolls the page that holds item (the nearest Flickable above it) so that item sits in the
/// middle of it, as a user scrolls to a control before clicking it.
inline void scrollIntoView(QQuickItem *item)
{
    for (QQuickItem *page = item ? item->parentItem() : nullptr; page; page = page->parentItem()) {
        if (!page->inherits("QQuickFlickable"))
            continue;
        auto *content = page->property("contentItem").value<QQuickItem *>();
        const double y = item->mapToItem(content, QPointF(0, item->height() / 2)).y();
        const double last = std::max(0.0, page->property("contentHeight").toDouble() - page->height());
        page->setProperty("contentY", std::clamp(y - page->height() / 2, 0.0, last));
        return;
    }
}

/// Where item is drawn, in its window's coordinates.
inline QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

/// Where the visible key hints (a key cap and what the key does) below root are drawn.
inline QList<QRectF> keyHintRects(QQuickItem *root)
{
    QList<QRectF> found;
    if (!root || !root->isVisible())
        return found;
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->property("keyLabel").isValid() && child->property("actionLabel").isValid())
            found.append(sceneRect(child));
        else
            found += keyHintRects(child);
    }
    return found;
}

} // namespace quillon::test
