#pragma once

#include "platform/workareas.h"

namespace quillon::host {

/// The work areas as Qt reads them from _NET_WORKAREA.
class QtWorkAreas final : public WorkAreas
{
public:
    [[nodiscard]] QList<WorkArea> availableAreas() override;
};

} // namespace quillon::host
