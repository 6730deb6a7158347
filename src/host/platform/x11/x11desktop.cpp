/*
 * Builds five X11 services around one shared connection, which must outlive them.
 */
#include "platform/x11/x11desktop.h"

namespace quillon::host {

X11Desktop::X11Desktop()
    : m_windows(m_connection)
    , m_keys(m_connection)
    , m_selections(m_connection)
    , m_pointer(m_connection)
    , m_workAreas(m_connection)
{
}

} // namespace quillon::host
