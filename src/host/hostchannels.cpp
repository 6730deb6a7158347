/*
 * Connects three method channels on the host's end of the messenger to their plugins, passing each
 * incoming call and its reply on to the plugin's handle.
 */
#include "hostchannels.h"

#include "contextoverlayplugin.h"
#include "launchatstartupplugin.h"
#include "textinsertionplugin.h"

namespace quillon::host {

HostChannels::HostChannels(channels::MessengerEndpoint &hostSide, TextInsertionPlugin &textInsertionPlugin,
                           ContextOverlayPlugin &contextOverlayPlugin, LaunchAtStartupPlugin &launchAtStartupPlugin)
    : m_channels{channels::MethodChannel(hostSide, textInsertion),
                 channels::MethodChannel(hostSide, contextOverlay),
                 channels::MethodChannel(hostSide, launchAtStartup)}
{
    // The indexes follow the order in which m_channels is initialised; reordering one without the
    // other would send calls to the wrong plugin. The reply is moved because the plugin takes over
    // answering it, possibly later.
    m_channels[0].setMethodCallHandler([&textInsertionPlugin](const channels::MethodCall &call, channels::MethodReply reply) {
        textInsertionPlugin.handle(call, std::move(reply));
    });
    m_channels[1].setMethodCallHandler([&contextOverlayPlugin](const channels::MethodCall &call, channels::MethodReply reply) {
        contextOverlayPlugin.handle(call, std::move(reply));
    });
    m_channels[2].setMethodCallHandler([&launchAtStartupPlugin](const channels::MethodCall &call, channels::MethodReply reply) {
        launchAtStartupPlugin.handle(call, std::move(reply));
    });
}

} // namespace quillon::host
