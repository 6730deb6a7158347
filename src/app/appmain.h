#pragma once

namespace quillon {

namespace channels {
class MessengerEndpoint;
}

class HotKeyService;

/// What the host serves the library besides its channels. The host owns each service and keeps
/// it until runQuillon returns; a missing one is replaced by a stand-in that refuses.
struct HostServices
{
    HotKeyService *hotKeys = nullptr;
};

/// The application library's entry point, run by the host once its channels are registered
/// and its application object exists. Runs start-up, then the event loop until the main window
/// is gone, and returns the exit status.
int runQuillon(channels::MessengerEndpoint &hostChannels, const HostServices &hostServices = {});

} // namespace quillon
