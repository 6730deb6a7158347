#pragma once

#include "presentation/startup/startupservices.h"

namespace quillon {

namespace channels {
class MessengerEndpoint;
}

/// The application library's entry point, run by the host once its channels are registered
/// and its application object exists. Runs start-up, then the event loop until the main window
/// is gone, and returns the exit status. The services given are plugged into start-up and the
/// palette; any left empty is skipped.
int runQuillon(channels::MessengerEndpoint &hostChannels, StartupServices services = {});

} // namespace quillon
