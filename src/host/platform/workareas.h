#pragma once

#include <QList>
#include <QRect>

namespace quillon::host {

/// The part of each monitor that windows may use (without panels and docks).
class WorkAreas
{
public:
    virtual ~WorkAreas() = default;

    /// In screen coordinates, the primary monitor's first.
    [[nodiscard]] virtual QList<QRect> availableAreas() = 0;
};

} // namespace quillon::host
