#pragma once

#include "platform/workareas.h"

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

namespace quillon::host {

/// What the button can be placed by, best first. All in screen coordinates, in device pixels:
/// the X server and the accessibility bus count those.
struct OverlayAnchors
{
    /// The rectangle where the selected text ends.
    std::optional<QRect> selectionBounds;
    /// The rectangle of the element holding the selection.
    std::optional<QRect> elementExtents;
    QPoint pointer;
    /// Docks and panels, which the button never covers.
    QList<QRect> panels;
};

/// The side of the square button and its distance from what it is placed by, in logical pixels.
inline constexpr int overlayButtonSize = 32;
inline constexpr int overlayGap = 8;

/// Where the button's top-left corner goes, in Qt's logical pixels: just below and right of the
/// selection's end; without selection bounds, or when they lie outside the element (scrolled out
/// of view), inside the bottom-right corner of the element;
/// without either, below and right of the pointer. Always fully on the work area of the monitor
/// holding that point, or of the first (primary) monitor when none does, clear of its panels,
/// and never under the pointer: a click meant for what lies there (a tray icon) would land on
/// the button.
///
/// Each anchor is turned into logical pixels by the monitor holding it (the first when none
/// does), the one place where device pixels meet Qt's.
[[nodiscard]] QPoint overlayPosition(const OverlayAnchors &anchors, const QList<WorkArea> &areas);

} // namespace quillon::host
