/*
 * Computes where the overlay button goes. The anchors are first converted from device to logical
 * pixels, then the best usable one gives a preferred corner, and that corner is clamped to a work
 * area. Without any work areas, coordinates pass through unconverted and unclamped.
 */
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
    // Rectangles without a positive size stay unset in the result, so preferredPosition falls
    // through to the next anchor.
    const LogicalPixels logical(areas);
    OverlayAnchors converted;
    if (hasPositiveSize(anchors.selectionBounds))
        converted.selectionBounds = logical.rect(*anchors.selectionBounds);
    if (hasPositiveSize(anchors.elementExtents))
        converted.elementExtents = logical.rect(*anchors.elementExtents);
    converted.pointer = logical.point(anchors.pointer);
    return converted;
}

QPoint preferredPosition(const OverlayAnchors &anchors)
{
    // QRect's right() and bottom() are the last pixel inside; the gap is counted from the edge.
    if (hasPositiveSize(anchors.selectionBounds)) {
        // With x 100, width 50 and a gap of 8, the button starts at x 158.
        const QRect &bounds = *anchors.selectionBounds;
        return {bounds.x() + bounds.width() + overlayGap, bounds.y() + bounds.height() + overlayGap};
    }
    if (hasPositiveSize(anchors.elementExtents)) {
        // The button's own size is taken off too, to keep it inside: an element at x 0 and 400
        // wide gives 400 - 32 - 8 = 360.
        const QRect &element = *anchors.elementExtents;
        return {element.x() + element.width() - overlayButtonSize - overlayGap,
                element.y() + element.height() - overlayButtonSize - overlayGap};
    }
    return anchors.pointer + QPoint(overlayGap, overlayGap);
}

} // namespace

QPoint overlayPosition(const OverlayAnchors &anchors, const QList<WorkArea> &areas)
{
    const QPoint origin = preferredPosition(inLogicalPixels(anchors, areas));
    if (areas.isEmpty())
        return origin;
    const auto holding = std::find_if(areas.cbegin(), areas.cend(),
                                      [&origin](const WorkArea &area) { return area.available.contains(origin); });
    const QRect area = holding != areas.cend() ? holding->available : areas.first().available;
    // The far limit leaves room for the button: in an area from x 0, 1920 wide, a wish for 1910
    // becomes 1888. The minimum is applied last, so in an area smaller than the button the right
    // and bottom edges win.
    return {std::min(std::max(origin.x(), area.x()), area.x() + area.width() - overlayButtonSize),
            std::min(std::max(origin.y(), area.y()), area.y() + area.height() - overlayButtonSize)};
}

} // namespace quillon::host
