#pragma once

#include "channels/channelmessenger.h"
#include "contextoverlayplugin.h"
#include "hostchannels.h"
#include "launchatstartupplugin.h"
#include "platform/x11/x11desktop.h"
#include "platform/xdgautostart.h"
#include "textinsertionplugin.h"

namespace quillon::host {

/// The host as the program runs it: the X11 desktop and the plugins that serve the three
/// channels, all on one messenger whose other end belongs to the application library. Needs
/// the application object; desktop tests make one to run the whole program.
class HostProgram final
{
public:
    HostProgram();

    [[nodiscard]] channels::MessengerEndpoint &appSide() { return m_messenger.appSide(); }
    [[nodiscard]] X11Desktop &desktop() { return m_desktop; }

private:
    channels::ChannelMessenger m_messenger;
    X11Desktop m_desktop;
    TextInsertionPlugin m_textInsertion;
    ContextOverlayPlugin m_contextOverlay;
    XdgAutostart m_autostart;
    LaunchAtStartupPlugin m_launchAtStartup;
    HostChannels m_channels;
};

} // namespace quillon::host
