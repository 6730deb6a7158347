#include "hostchannels.h"

namespace quillon::host {

HostChannels::HostChannels(channels::MessengerEndpoint &hostSide)
    : m_channels{channels::MethodChannel(hostSide, textInsertion),
                 channels::MethodChannel(hostSide, contextOverlay),
                 channels::MethodChannel(hostSide, launchAtStartup)}
{
    // The desktop integration answers these; until then every method is not implemented.
    for (auto &channel : m_channels)
        channel.setMethodCallHandler([](const channels::MethodCall &, channels::MethodReply reply) { reply.notImplemented(); });
}

} // namespace quillon::host
