#pragma once

#include <QLatin1String>

#include <array>

/// Every key the program keeps in the preference store. They are on users' disks: never rename one.
namespace quillon::PreferenceKeys {

inline constexpr QLatin1String onboardingCompleted{"onboarding_completed"};
inline constexpr QLatin1String onboardingModelPickerCompleted{"onboarding_model_picker_completed"};
inline constexpr QLatin1String themeOption{"theme_option"};
/// Earlier form of the theme setting; read only while themeOption is absent, never written.
inline constexpr QLatin1String themeMode{"theme_mode"};
/// Earlier companion of themeMode; read only, never written.
inline constexpr QLatin1String themeFamily{"theme_family"};
inline constexpr QLatin1String contextOverlayEnabled{"context_overlay_enabled"};
inline constexpr QLatin1String launchAtStartup{"launch_at_startup"};
inline constexpr QLatin1String customShortcuts{"custom_shortcuts"};
inline constexpr QLatin1String installedModel{"installed_model"};
inline constexpr QLatin1String telemetryConsentGranted{"telemetry_consent_granted"};
inline constexpr QLatin1String telemetryQueue{"telemetry_queue"};

// Kept directly on the store by sign-in.
inline constexpr QLatin1String authDeviceId{"auth_device_id"};
inline constexpr QLatin1String authMigratedToSecure{"auth_migrated_to_secure"};
/// Set while the secure store still holds a session the user signed out of.
inline constexpr QLatin1String authSignOutUnfinished{"auth_sign_out_unfinished"};

// Where sign-in values lived before the secure credential store; only ever moved out and removed.
inline constexpr QLatin1String authAccessToken{"auth_access_token"};
inline constexpr QLatin1String authRefreshToken{"auth_refresh_token"};
inline constexpr QLatin1String authTokenExpiresAt{"auth_token_expires_at"};
inline constexpr QLatin1String authTokenIssuedAt{"auth_token_issued_at"};
inline constexpr QLatin1String authUserProfile{"auth_user_profile"};
inline constexpr std::array<QLatin1String, 5> legacyAuthKeys{
    authAccessToken, authRefreshToken, authTokenExpiresAt, authTokenIssuedAt, authUserProfile};

} // namespace quillon::PreferenceKeys
