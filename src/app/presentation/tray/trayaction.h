#pragma once

namespace quillon {

/// The tray menu's events that the palette handles.
enum class TrayAction {
    enhanceText,
    toggleContextOverlay,
    showSettings,
    showAbout,
    replayOnboarding,
    sendFeedback,
};

} // namespace quillon
