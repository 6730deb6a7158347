#pragma once

#include "platform/workareas.h"

namespace quillon::host {

class XcbConnection;

/// The work areas as Qt reads them from _NET_WORKAREA; the panels from the window manager's
/// list of clients.
class QtWorkAreas final : public WorkAreas
{
public:
    explicit QtWorkAreas(XcbConnection &connection);

    [[nodiscard]] QList<WorkArea> availableAreas() override;
    [[nodiscard]] QList<QRect> panels() override;

private:
    XcbConnection &m_connection;
};

} // namespace quillon::host
