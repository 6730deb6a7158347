/*
 * Passes a watch's state from handle to handle and stops it through reset(), which both the
 * destructor and move assignment call.
 */
#include "data/database/databasewatch.h"

#include "data/database/watchstate.h"

namespace quillon {

DatabaseWatch::DatabaseWatch(std::shared_ptr<detail::WatchState> state)
    : m_state(std::move(state))
{
}

DatabaseWatch::DatabaseWatch(DatabaseWatch &&other) noexcept
    : m_state(std::move(other.m_state))
{
}

DatabaseWatch &DatabaseWatch::operator=(DatabaseWatch &&other) noexcept
{
    if (this != &other) {
        // The watch held until now must stop before its state is replaced.
        reset();
        m_state = std::move(other.m_state);
    }
    return *this;
}

DatabaseWatch::~DatabaseWatch()
{
    reset();
}

void DatabaseWatch::reset()
{
    // Moved-from and already reset handles have nothing to stop.
    if (!m_state)
        return;
    *m_state->active = false;
    m_state->stopped = true;
    QObject::disconnect(m_state->connection);
    m_state.reset();
}

} // namespace quillon
