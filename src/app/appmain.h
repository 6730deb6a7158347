#pragma once

#include <memory>

class QQuickWindow;

namespace quillon {

namespace channels {
class MessengerEndpoint;
}

class AppContainer;
class AppShell;
class HotKeyService;

/// What the host serves the library besides its channels. The host owns each service and keeps
/// it until runQuillon returns; a missing one is replaced by a stand-in that refuses.
struct HostServices
{
    HotKeyService *hotKeys = nullptr;
};

/// The running application library: its window, views, services and start-up, which begins
/// at construction and goes on in the event loop. runQuillon makes one; desktop tests make one
/// to drive the real program.
class QuillonApplication final
{
public:
    QuillonApplication(channels::MessengerEndpoint &hostChannels, const HostServices &hostServices = {});
    ~QuillonApplication();
    QuillonApplication(const QuillonApplication &) = delete;
    QuillonApplication &operator=(const QuillonApplication &) = delete;

    [[nodiscard]] AppShell &shell();
    [[nodiscard]] AppContainer &container();
    [[nodiscard]] QQuickWindow &window();

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

/// The application library's entry point, run by the host once its channels are registered
/// and its application object exists. Runs start-up, then the event loop until the main window
/// is gone, and returns the exit status.
int runQuillon(channels::MessengerEndpoint &hostChannels, const HostServices &hostServices = {});

} // namespace quillon
