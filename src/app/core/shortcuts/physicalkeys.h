#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quillon {

/// One key of the keyboard: its USB HID usage (keyboard page 7 in the upper 16 bits, so P is
/// 0x70013), its name, and the X keysyms that stand for it, the one to grab it by first. Bindings name
/// keys by usage, so they read the same on every platform; X11 grabs and reports keysyms.
struct PhysicalKey
{
    quint64 usageCode = 0;
    /// "Key P", "Digit 1"; other keys are named as their key cap reads ("F5", "↑", "[").
    QString name;
    QList<quint32> keysyms;
};

/// Keys missing from the table (media keys, keys of other layouts) are kept by their X keysym
/// above the 32-bit range of HID usages, so any key the user records can be grabbed again.
inline constexpr quint64 keysymUsageBase = quint64(1) << 32;

/// The table's entry for the usage, or none for keys it does not know.
[[nodiscard]] const PhysicalKey *physicalKeyForUsage(quint64 usageCode);
/// The usage of the key producing the keysym; an unknown keysym is kept above keysymUsageBase.
[[nodiscard]] quint64 usageForKeysym(quint32 keysym);
/// The table's name, or for a key kept by its keysym the character it types ("!", "É"); none
/// for keys without either.
[[nodiscard]] std::optional<QString> physicalKeyName(quint64 usageCode);
/// The keysym to grab the key by: the table's unshifted keysym, or the keysym kept above
/// keysymUsageBase. None for a HID usage the table does not know.
[[nodiscard]] std::optional<quint32> keysymForUsage(quint64 usageCode);

} // namespace quillon
