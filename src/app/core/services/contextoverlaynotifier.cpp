/*
 * Keeps an on/off flag in memory and copies each flip to the preferences. Listeners hear of a flip
 * before the write is tried, so they never wait for storage.
 */
#include "core/services/contextoverlaynotifier.h"

#include "core/preferences/preferencesservice.h"

#include <QDebug>

namespace quillon {

ContextOverlayNotifier::ContextOverlayNotifier(PreferencesService *preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_enabled(!preferences || preferences->isContextOverlayEnabled())
{
}

void ContextOverlayNotifier::toggle()
{
    m_enabled = !m_enabled;
    Q_EMIT enabledChanged(m_enabled);
    if (!m_preferences)
        return;
    // Catching here keeps a storage error from reaching the caller after listeners were already
    // told.
    try {
        m_preferences->setContextOverlayEnabled(m_enabled);
    } catch (const std::exception &error) {
        qDebug().noquote() << "Could not store the context overlay setting:" << error.what();
    }
}

} // namespace quillon
