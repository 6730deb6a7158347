/*
 * Passes a download's events on to listeners and closes the handle at the first terminal one.
 */
#include "core/models/modeldownloadservice.h"

namespace quillon {

ModelDownloadHandle::ModelDownloadHandle(ModelCatalogEntry entry, QObject *parent)
    : QObject(parent)
    , m_entry(std::move(entry))
{
}

void ModelDownloadHandle::send(const DownloadEvent &event)
{
    if (m_ended)
        return;
    const bool terminal = isTerminal(event);
    // Set before emitting, so a slot that calls send again or asks hasEnded already finds the
    // handle ended.
    if (terminal)
        m_ended = true;
    Q_EMIT eventSent(event);
    if (terminal)
        Q_EMIT ended();
}

} // namespace quillon
