#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillon {

/// The three system-wide hot-key actions. The declaration order is the order of registration,
/// loading, the rows shown and the conflict checks. The names are keys in the user's stored
/// bindings: never rename one.
enum class ShortcutAction { openPalette, saveNewPrompt, enhanceText };

inline constexpr std::array<ShortcutAction, 3> allShortcutActions{
    ShortcutAction::openPalette, ShortcutAction::saveNewPrompt, ShortcutAction::enhanceText};

/// "openPalette", "saveNewPrompt", "enhanceText".
[[nodiscard]] QString shortcutActionName(ShortcutAction action);
[[nodiscard]] std::optional<ShortcutAction> shortcutActionFromName(QStringView name);
/// What the shortcut rows and conflict messages call the action ("Open Command Palette").
[[nodiscard]] QString shortcutActionLabel(ShortcutAction action);
[[nodiscard]] QString shortcutActionDescription(ShortcutAction action);

} // namespace quillon
