#pragma once

#include "channels/methodchannel.h"

#include <array>

namespace quillon::host {

class ContextOverlayPlugin;
class LaunchAtStartupPlugin;
class TextInsertionPlugin;

/// The host's side of the three channels the application library calls. Each answers what it
/// serves; a method it does not know gets the channel's not-implemented answer.
class HostChannels final
{
public:
    static inline const QString textInsertion = QStringLiteral("com.quillon/text_insertion");
    static inline const QString contextOverlay = QStringLiteral("com.quillon/context_overlay");
    static inline const QString launchAtStartup = QStringLiteral("launch_at_startup");

    /// The plugins must outlive the channels.
    HostChannels(channels::MessengerEndpoint &hostSide, TextInsertionPlugin &textInsertionPlugin,
                 ContextOverlayPlugin &contextOverlayPlugin, LaunchAtStartupPlugin &launchAtStartupPlugin);

private:
    std::array<channels::MethodChannel, 3> m_channels;
};

} // namespace quillon::host
