#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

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
