/*
 * Maps each modifier to its stored name, its display text and its physical keys. The two reverse
 * look-ups hold no tables of their own: they try each entry of allShortcutModifiers against the
 * forward functions. A new modifier therefore needs a case in each switch and an entry in that
 * array, or the reverse look-ups cannot find it.
 */
#include "core/shortcuts/shortcutmodifier.h"

namespace quillon {

namespace {

// Keyboard page (7) usages of the modifier keys.
constexpr quint64 leftControl = 0x700E0, leftShift = 0x700E1, leftAlt = 0x700E2, leftGui = 0x700E3;
constexpr quint64 rightControl = 0x700E4, rightShift = 0x700E5, rightAlt = 0x700E6, rightGui = 0x700E7;
constexpr quint64 capsLockKey = 0x70039;

} // namespace

QString shortcutModifierName(ShortcutModifier modifier)
{
    switch (modifier) {
    case ShortcutModifier::alt:
        return QStringLiteral("alt");
    case ShortcutModifier::capsLock:
        return QStringLiteral("capsLock");
    case ShortcutModifier::control:
        return QStringLiteral("control");
    case ShortcutModifier::fn:
        return QStringLiteral("fn");
    case ShortcutModifier::meta:
        return QStringLiteral("meta");
    case ShortcutModifier::shift:
        return QStringLiteral("shift");
    }
    // Reaching this is undefined behaviour, so a raw integer must not be cast to the enumeration
    // without a check.
    Q_UNREACHABLE();
    return {};
}

std::optional<ShortcutModifier> shortcutModifierFromName(QStringView name)
{
    for (const ShortcutModifier modifier : allShortcutModifiers) {
        // The comparison is exact and case-sensitive: "control" matches, while "Control" and the
        // label "Ctrl" do not.
        if (shortcutModifierName(modifier) == name)
            return modifier;
    }
    return std::nullopt;
}

QString shortcutModifierLabel(ShortcutModifier modifier)
{
    switch (modifier) {
    case ShortcutModifier::alt:
        return QStringLiteral("Alt");
    case ShortcutModifier::capsLock:
        return QStringLiteral("Caps Lock");
    case ShortcutModifier::control:
        return QStringLiteral("Ctrl");
    case ShortcutModifier::fn:
        return QStringLiteral("Fn");
    case ShortcutModifier::meta:
        // The label differs from the stored name "meta", so labels cannot be read back with
        // shortcutModifierFromName().
        return QStringLiteral("Super");
    case ShortcutModifier::shift:
        return QStringLiteral("Shift");
    }
    Q_UNREACHABLE();
    return {};
}

QList<quint64> physicalKeysOfModifier(ShortcutModifier modifier)
{
    switch (modifier) {
    case ShortcutModifier::alt:
        return {leftAlt, rightAlt};
    case ShortcutModifier::capsLock:
        return {capsLockKey};
    case ShortcutModifier::control:
        return {leftControl, rightControl};
    case ShortcutModifier::fn:
        // With no keys listed, modifierOfKey() never answers fn.
        return {};
    case ShortcutModifier::meta:
        return {leftGui, rightGui};
    case ShortcutModifier::shift:
        return {leftShift, rightShift};
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<ShortcutModifier> modifierOfKey(quint64 usageCode)
{
    // No usage appears under two modifiers, so the scan order does not affect the answer: 0x700E5
    // is found only under shift.
    for (const ShortcutModifier modifier : allShortcutModifiers) {
        if (physicalKeysOfModifier(modifier).contains(usageCode))
            return modifier;
    }
    return std::nullopt;
}

} // namespace quillon
