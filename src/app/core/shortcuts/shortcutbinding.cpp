/*
 * Builds bindings from three sources (the built-in defaults, a recorded hot-key and stored JSON)
 * and turns them into a registration record, JSON or display text. The modifier list keeps its
 * incoming order throughout; only the display text and the comparison of combinations look past
 * that order. The label travels as plain text beside the usage code: a recorded key gets its label
 * from the key table, while stored JSON supplies its own. Nothing here demands a modifier, so
 * callers must refuse a binding without one.
 */
#include "core/shortcuts/shortcutbinding.h"

#include "core/shortcuts/physicalkeys.h"

#include <QJsonArray>
#include <QStringList>

#include <array>

#include <cmath>

namespace quillon {

namespace {

constexpr quint64 keyP = 0x70013, keyN = 0x70011, keyE = 0x70008;
// Beyond this a JSON number no longer holds every integer exactly.
constexpr double largestExactInteger = 9007199254740992.0;

// One bit per modifier, so a repeated modifier or another order gives the same set.
unsigned modifierSet(const QList<ShortcutModifier> &modifiers)
{
    unsigned set = 0;
    // The bit is the enumerator's position: control (2) and shift (5) give 4 + 32 = 36 whichever
    // comes first.
    for (const ShortcutModifier modifier : modifiers)
        set |= 1u << unsigned(modifier);
    return set;
}

} // namespace

ShortcutBinding::ShortcutBinding(ShortcutAction action, quint64 usageCode, QString keyLabel,
                                 QList<ShortcutModifier> modifiers)
    : m_action(action)
    , m_usageCode(usageCode)
    , m_keyLabel(std::move(keyLabel))
    , m_modifiers(std::move(modifiers))
{
}

const ShortcutBinding::Map &ShortcutBinding::defaults()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. Each map
    // key must equal the action inside its binding, because toHotKey() takes the identifier from
    // the latter.
    static const Map bindings{
        {ShortcutAction::openPalette,
         ShortcutBinding(ShortcutAction::openPalette, keyP, QStringLiteral("P"),
                         {ShortcutModifier::control, ShortcutModifier::shift})},
        {ShortcutAction::saveNewPrompt,
         ShortcutBinding(ShortcutAction::saveNewPrompt, keyN, QStringLiteral("N"),
                         {ShortcutModifier::control, ShortcutModifier::shift})},
        {ShortcutAction::enhanceText,
         ShortcutBinding(ShortcutAction::enhanceText, keyE, QStringLiteral("E"),
                         {ShortcutModifier::control, ShortcutModifier::shift})},
    };
    return bindings;
}

ShortcutBinding ShortcutBinding::defaultFor(ShortcutAction action)
{
    // at() throws std::out_of_range for an action without an entry, so a new action needs a
    // default above.
    return defaults().at(action);
}

ShortcutBinding ShortcutBinding::fromHotKey(ShortcutAction action, const HotKey &recorded)
{
    return ShortcutBinding(action, recorded.usageCode, labelForPhysical(recorded.usageCode), recorded.modifiers);
}

std::optional<ShortcutBinding> ShortcutBinding::fromJson(ShortcutAction action, const QJsonObject &json)
{
    const QJsonValue usage = json.value(QLatin1String("usageCode"));
    if (!usage.isDouble())
        return std::nullopt;
    const double usageNumber = usage.toDouble();
    // The range is checked before the cast below, since converting an out-of-range double to an
    // integer is undefined. 458771 (0x70013) passes; 458771.5 does not.
    if (usageNumber < 0 || usageNumber > largestExactInteger || std::trunc(usageNumber) != usageNumber)
        return std::nullopt;

    QList<ShortcutModifier> modifiers;
    // Only an absent key counts as no modifiers. An explicit null is not undefined, so it fails
    // the array check and rejects the entry.
    if (const QJsonValue stored = json.value(QLatin1String("modifiers")); !stored.isUndefined()) {
        if (!stored.isArray())
            return std::nullopt;
        for (const QJsonValue name : stored.toArray()) {
            const auto modifier = shortcutModifierFromName(name.toString());
            if (!name.isString() || !modifier)
                return std::nullopt;
            // Reached only for a known name; skipping an unknown one instead would quietly yield a
            // different combination.
            modifiers.append(*modifier);
        }
    }
    return ShortcutBinding(action, quint64(usageNumber), json.value(QLatin1String("keyLabel")).toString(),
                           std::move(modifiers));
}

HotKey ShortcutBinding::toHotKey() const
{
    // The identifier depends on the action alone, so it stays the same when the combination
    // changes.
    return HotKey{QStringLiteral("quillon.") + shortcutActionName(m_action), m_usageCode, m_modifiers, true};
}

QJsonObject ShortcutBinding::toJson() const
{
    QJsonArray modifiers;
    for (const ShortcutModifier modifier : m_modifiers)
        modifiers.append(shortcutModifierName(modifier));
    return QJsonObject{
        {QStringLiteral("usageCode"), qint64(m_usageCode)},
        {QStringLiteral("keyLabel"), m_keyLabel},
        {QStringLiteral("modifiers"), modifiers},
    };
}

QString ShortcutBinding::displayString() const
{
    static constexpr std::array displayOrder{ShortcutModifier::control, ShortcutModifier::alt, ShortcutModifier::shift,
                                             ShortcutModifier::meta,    ShortcutModifier::capsLock, ShortcutModifier::fn};
    QStringList parts;
    // Walking the fixed order rather than the stored list shows a repeated modifier once; a
    // modifier left out of that array would not be shown.
    for (const ShortcutModifier modifier : displayOrder) {
        if (m_modifiers.contains(modifier))
            parts.append(shortcutModifierLabel(modifier));
    }
    parts.append(m_keyLabel);
    return parts.join(QLatin1Char('+'));
}

bool ShortcutBinding::sameCombination(const ShortcutBinding &other) const
{
    // The action is ignored too, so bindings of different actions can be compared for a clash;
    // operator== would tell them apart.
    return m_usageCode == other.m_usageCode && modifierSet(m_modifiers) == modifierSet(other.m_modifiers);
}

QString ShortcutBinding::labelForPhysical(quint64 usageCode)
{
    const std::optional<QString> name = physicalKeyName(usageCode);
    if (!name || name->isEmpty())
        return QStringLiteral("Key");
    // The trailing space matters: a name such as "Keypad 1" does not match "Key " and stays whole.
    for (const QLatin1String prefix : {QLatin1String("Key "), QLatin1String("Digit ")}) {
        if (name->startsWith(prefix))
            return name->mid(prefix.size());
    }
    return *name;
}

} // namespace quillon
