#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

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

} // namespace quillon::test
