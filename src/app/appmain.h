#pragma once

#include <functional>
#include <memory>

class QQuickWindow;

namespace quillon {

namespace channels {
class MessengerEndpoint;
}

class AppContainer;
struct AppEnvironment;
class AppShell;
class Compositing;
class HotKeyService;

/// What the host serves the library besides its channels. The host owns each service and keeps
/// it while the application runs; a missing one is replaced by a stand-in that refuses.
struct HostServices
{
    HotKeyService *hotKeys = nullptr;
    /// None: the desktop counts as compositing (as offscreen).
    const Compositing *compositing = nullptr;
};

/// Changes the user's environment before anything reads it. The host has none; tests use one to
/// hand the program their own certificate authority, catalogue or machine.
using EnvironmentAdjustment = std::function<void(AppEnvironment &)>;

/// The running application library: its window, views, services and start-up, which begins
/// at construction and goes on in the event loop, which runs until the main window is gone.
/// The host makes one once its channels are registered and its application object exists;
/// desktop tests make one to drive the real program.
class QuillonApplication final
{
public:
    QuillonApplication(channels::MessengerEndpoint &hostChannels, const HostServices &hostServices = {},
                       const EnvironmentAdjustment &adjustEnvironment = {});
    ~QuillonApplication();
    QuillonApplication(const QuillonApplication &) = delete;
    QuillonApplication &operator=(const QuillonApplication &) = delete;

    [[nodiscard]] AppShell &shell();
    [[nodiscard]] AppContainer &container();
    [[nodiscard]] QQuickWindow &window();

    /// Shows the palette as its hot-key does, for requests from outside the program such as a
    /// second start of it.
    void showPalette();
    /// Ends the program as the tray's Quit does, for the desktop's request to end it (log-out).
    void quit();

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

} // namespace quillon
