/*
 * Holds the installed model together with any error met while reading it, so a bad record surfaces
 * in current() and not in the constructor.
 */
#include "presentation/providers/installedmodelstate.h"

#include "core/preferences/preferencesservice.h"

namespace quillon {

InstalledModelState::InstalledModelState(PreferencesService *preferences, QObject *parent)
    : QObject(parent)
{
    if (!preferences)
        return;
    try {
        m_model = preferences->getInstalledModel();
    } catch (...) {
        m_readError = std::current_exception();
    }
}

std::optional<InstalledModel> InstalledModelState::current() const
{
    if (m_readError)
        std::rethrow_exception(m_readError);
    return m_model;
}

bool InstalledModelState::hasModel() const
{
    return !m_readError && m_model.has_value();
}

void InstalledModelState::set(std::optional<InstalledModel> model)
{
    // After a failed read m_model is empty, so set(std::nullopt) would compare equal; testing
    // m_readError lets it clear the error.
    if (!m_readError && model == m_model)
        return;
    m_readError = nullptr;
    m_model = std::move(model);
    emit changed();
}

} // namespace quillon
