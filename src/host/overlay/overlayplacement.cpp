#include "overlay/overlayplacement.h"

#include <QSizeF>

#include <algorithm>

namespace quillon::host {

namespace {

bool hasPositiveSize(const std::optional<QRect> &rect)
{
    return rect && rect->width() > 0 && rect->height() > 0;
}

/// The monitor's rectangle in device pixels: Qt keeps a monitor's top-left corner where the
/// device pixels have it and scales the rest from there.
QRect deviceGeometry(const WorkArea &area)
{
    // A monitor at (1920, 0) of 1920x1080 logical pixels with ratio 2 covers 3840x2160 device
    // pixels from (1920, 0).
    return {area.geometry.topLeft(), (QSizeF(area.geometry.size()) * area.devicePixelRatio).toSize()};
}

/// Device pixels to logical ones on the monitor holding them.
class LogicalPixels
{
public:
    // Keeps a reference, so areas must outlive this object.
    explicit LogicalPixels(const QList<WorkArea> &areas) : m_areas(areas) {}

    QPoint point(QPoint device) const
    {
        const WorkArea *area = holding(device);
        return area ? convert(device, *area) : device;
    }

    QRect rect(const QRect &device) const
    {
        // The top-left corner picks the monitor for the whole rectangle, even if it reaches onto
        // another one.
        const WorkArea *area = holding(device.topLeft());
        if (!area)
            return device;
        // Both edges converted, so that a rectangle ends where its last device pixel does.
        return QRect(convert(device.topLeft(), *area),
                     convert(device.topLeft() + QPoint(device.width(), device.height()), *area) - QPoint(1, 1));
    }

private:
    const WorkArea *holding(QPoint device) const
    {
        const auto found = std::find_if(m_areas.cbegin(), m_areas.cend(),
                                        [&](const WorkArea &area) { return deviceGeometry(area).contains(device); });
        if (found != m_areas.cend())
            return &*found;
        return m_areas.isEmpty() ? nullptr : &m_areas.first();
    }

    static QPoint convert(QPoint device, const WorkArea &area)
    {
        const QPoint origin = area.geometry.topLeft();
        // Only the distance from the monitor's corner is scaled: with the corner at x 1920 and
        // ratio 2, device x 2120 becomes 1920 + 200 / 2 = 2020.
        const QPointF scaled = QPointF(device - origin) / area.devicePixelRatio;
        return origin + scaled.toPoint();
    }

    const QList<WorkArea> &m_areas;
};

OverlayAnchors inLogicalPixels(const OverlayAnchors &anchors, const QList<WorkArea> &areas)
{
    const LogicalPixels logical(areas);
    OverlayAnchors converted;
    if (hasPositiveSize(anchors.selectionBounds))
        converted.selectionBounds = logical.rect(*anchors.selectionBounds);
    if (hasPositiveSize(anchors.elementExtents))
        converted.elementExtents = logical.rect(*anchors.elementExtents);
    converted.pointer = logical.point(anchors.pointer);
    for (const QRect &panel : anchors.panels) {
        if (hasPositiveSize(panel))
            converted.panels << logical.rect(panel);
    }
    return converted;
}

/// The area without the strips its panels take: a panel hugs the edge it is nearer to along
/// its long side. A panel that would leave no room for the button is ignored.
QRect withoutPanels(QRect area, const QList<QRect> &panels)
{
    for (const QRect &panel : panels) {
        const QRect overlap = area.intersected(panel);
        if (overlap.isEmpty())
            continue;
        QRect rest = area;
        if (panel.width() >= panel.height()) {
            if (overlap.center().y() > area.center().y())
                rest.setBottom(overlap.top() - 1);
            else
                rest.setTop(overlap.bottom() + 1);
        } else if (overlap.center().x() > area.center().x()) {
            rest.setRight(overlap.left() - 1);
        } else {
            rest.setLeft(overlap.right() + 1);
        }
        if (rest.width() >= overlayButtonSize && rest.height() >= overlayButtonSize)
            area = rest;
    }
    return area;
}

QPoint clampedInto(QPoint origin, const QRect &area)
{
    return {std::min(std::max(origin.x(), area.x()), area.x() + area.width() - overlayButtonSize),
            std::min(std::max(origin.y(), area.y()), area.y() + area.height() - overlayButtonSize)};
}

bool covers(QPoint origin, QPoint point)
{
    return QRect(origin, QSize(overlayButtonSize, overlayButtonSize)).contains(point);
}

QPoint preferredPosition(const OverlayAnchors &anchors)
{
    // QRect's right() and bottom() are the last pixel inside; the gap is counted from the edge.
    // A long selection may end out of view, scrolled away inside its element.
    const bool endInView = !hasPositiveSize(anchors.elementExtents)
                           || anchors.elementExtents->intersects(anchors.selectionBounds.value_or(QRect()));
    if (hasPositiveSize(anchors.selectionBounds) && endInView) {
        const QRect &bounds = *anchors.selectionBounds;
        return {bounds.x() + bounds.width() + overlayGap, bounds.y() + bounds.height() + overlayGap};
    }
    if (hasPositiveSize(anchors.elementExtents)) {
        const QRect &element = *anchors.elementExtents;
        return {element.x() + element.width() - overlayButtonSize - overlayGap,
                element.y() + element.height() - overlayButtonSize - overlayGap};
    }
    return anchors.pointer + QPoint(overlayGap, overlayGap);
}

} // namespace

QPoint overlayPosition(const OverlayAnchors &anchors, const QList<WorkArea> &areas)
{
    const OverlayAnchors logical = inLogicalPixels(anchors, areas);
    const QPoint origin = preferredPosition(logical);
    if (areas.isEmpty())
        return origin;
    const auto holding = std::find_if(areas.cbegin(), areas.cend(),
                                      [&origin](const WorkArea &area) { return area.available.contains(origin); });
    const QRect area = withoutPanels(holding != areas.cend() ? holding->available : areas.first().available,
                                     logical.panels);
    const QPoint placed = clampedInto(origin, area);
    if (!covers(placed, logical.pointer))
        return placed;
    // Pushed under the pointer by an edge: beside the pointer instead, where there is room.
    const QPoint pointer = logical.pointer;
    const int before = -overlayGap - overlayButtonSize;
    const QPoint beside[] = {{pointer.x() + before, placed.y()}, {placed.x(), pointer.y() + before},
                             {pointer.x() + overlayGap, placed.y()}, {placed.x(), pointer.y() + overlayGap}};
    for (const QPoint &candidate : beside) {
        const QPoint moved = clampedInto(candidate, area);
        if (!covers(moved, pointer))
            return moved;
    }
    return placed;
}

} // namespace quillon::host
