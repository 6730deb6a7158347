#pragma once

#include <QList>
#include <QRect>

namespace quillon::host {

/// One monitor as Qt lays it out, in Qt's logical pixels (window positions are in those).
struct WorkArea
{
    /// The part of the monitor that windows may use (without panels and docks).
    QRect available;
    /// The whole monitor.
    QRect geometry;
    /// Device pixels per logical pixel on this monitor.
    qreal devicePixelRatio = 1.0;

    friend bool operator==(const WorkArea &, const WorkArea &) = default;
};

/// The part of each monitor that windows may use, and the panels around it.
class WorkAreas
{
public:
    virtual ~WorkAreas() = default;

    /// The primary monitor's first.
    [[nodiscard]] virtual QList<WorkArea> availableAreas() = 0;
    /// The docks and panels on screen (windows of type DOCK, and the strips they reserve), in
    /// screen coordinates, in device pixels. A tray reserves nothing unless asked to, so the
    /// work areas alone may still reach under it.
    [[nodiscard]] virtual QList<QRect> panels() = 0;
};

} // namespace quillon::host
