/*
 * Builds the host's object graph, handing the desktop's services, the messenger's host end and the
 * process id to the plugins, then the plugins to the channels.
 */
#include "hostprogram.h"

#include <QCoreApplication>

namespace quillon::host {

// Members are built in declaration order, so m_messenger, m_desktop and m_autostart have to stay
// declared before what borrows them.
HostProgram::HostProgram()
    : m_textInsertion({m_desktop.windows(), m_desktop.keys(), m_desktop.selections(), m_desktop.accessibility(),
                       m_desktop.accessibleText(), m_desktop.processes()},
                      QCoreApplication::applicationPid())
    , m_contextOverlay({m_desktop.windows(), m_desktop.keys(), m_desktop.selections(), 
                        m_desktop.accessibleText(), m_desktop.selectionWatch(), m_desktop.pointer(),
                        m_desktop.workAreas()},
                       m_messenger.hostSide(), QCoreApplication::applicationPid())
    , m_autostart(XdgAutostart::forCurrentUser())
    , m_launchAtStartup(m_autostart)
    , m_channels(m_messenger.hostSide(), m_textInsertion, m_contextOverlay, m_launchAtStartup)
{
}

} // namespace quillon::host
