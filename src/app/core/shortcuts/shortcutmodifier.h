#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace quillon {

/// The modifier keys a combination may hold. The declaration order is the order in which a
/// recorded combination lists them. The names are stored in the user's bindings: never rename one.
enum class ShortcutModifier { alt, capsLock, control, fn, meta, shift };

inline constexpr std::array<ShortcutModifier, 6> allShortcutModifiers{
    ShortcutModifier::alt, ShortcutModifier::capsLock, ShortcutModifier::control,
    ShortcutModifier::fn,  ShortcutModifier::meta,     ShortcutModifier::shift};

/// "alt", "capsLock", "control", "fn", "meta", "shift".
[[nodiscard]] QString shortcutModifierName(ShortcutModifier modifier);
[[nodiscard]] std::optional<ShortcutModifier> shortcutModifierFromName(QStringView name);
/// The key's name as Linux desktops write it in combinations: "Alt", "Caps Lock", "Ctrl", "Fn",
/// "Super", "Shift".
[[nodiscard]] QString shortcutModifierLabel(ShortcutModifier modifier);

/// The USB HID usages of the physical keys that count as the modifier: left and right Alt,
/// Control, Super (meta) and Shift, and Caps Lock. X11 keyboards report no Fn key (the keyboard
/// handles it itself), so fn has none here.
[[nodiscard]] QList<quint64> physicalKeysOfModifier(ShortcutModifier modifier);
/// The modifier to which the key with this usage belongs, if it is a modifier key.
[[nodiscard]] std::optional<ShortcutModifier> modifierOfKey(quint64 usageCode);

} // namespace quillon
