#include "overlay/overlayplacement.h"

#include <algorithm>

namespace quillon::host {

namespace {

bool hasPositiveSize(const std::optional<QRect> &rect)
{
    return rect && rect->width() > 0 && rect->height() > 0;
}

QPoint preferredPosition(const OverlayAnchors &anchors)
{
    // QRect's right() and bottom() are the last pixel inside; the gap is counted from the edge.
    if (hasPositiveSize(anchors.selectionBounds)) {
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

QPoint overlayPosition(const OverlayAnchors &anchors, const QList<QRect> &availableAreas)
{
    const QPoint origin = preferredPosition(anchors);
    if (availableAreas.isEmpty())
        return origin;
    const auto holding = std::find_if(availableAreas.cbegin(), availableAreas.cend(),
                                      [&origin](const QRect &area) { return area.contains(origin); });
    const QRect area = holding != availableAreas.cend() ? *holding : availableAreas.first();
    return {std::min(std::max(origin.x(), area.x()), area.x() + area.width() - overlayButtonSize),
            std::min(std::max(origin.y(), area.y()), area.y() + area.height() - overlayButtonSize)};
}

} // namespace quillon::host
