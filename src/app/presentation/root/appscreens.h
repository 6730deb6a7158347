#pragma once

namespace quillon {

/// The screens beyond the palette that this build has. A command that would open a missing one
/// is not offered: the tray menu leaves it out and the palette's footer hides its gear.
struct AppScreens
{
    bool settings = false;
    bool about = false;
    bool onboardingReplay = false;
    bool feedback = false;

    /// What this build can open.
    [[nodiscard]] static constexpr AppScreens available() { return {.settings = true, .about = true, .onboardingReplay = true}; }
    /// Every screen, for tests of what the commands do once their screens exist.
    [[nodiscard]] static constexpr AppScreens all() { return {true, true, true, true}; }
};

} // namespace quillon
