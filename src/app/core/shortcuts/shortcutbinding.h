#pragma once

#include "core/shortcuts/hotkeyservice.h"
#include "core/shortcuts/shortcutaction.h"
#include "core/shortcuts/shortcutmodifier.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace quillon {

/// One key combination bound to one action; an immutable value.
class ShortcutBinding final
{
public:
    using Map = std::map<ShortcutAction, ShortcutBinding>;

    ShortcutBinding(ShortcutAction action, quint64 usageCode, QString keyLabel, QList<ShortcutModifier> modifiers);

    /// Control+Shift+P, Control+Shift+N and Control+Shift+E.
    [[nodiscard]] static const Map &defaults();
    [[nodiscard]] static ShortcutBinding defaultFor(ShortcutAction action);

    /// The binding of a recorded combination; the label comes from the key table.
    [[nodiscard]] static ShortcutBinding fromHotKey(ShortcutAction action, const HotKey &recorded);
    /// Reads {"usageCode", "keyLabel", "modifiers"}. A missing label reads as empty and missing
    /// modifiers as none; none at all when usageCode is missing or not a whole non-negative
    /// number, or a modifier name is unknown.
    [[nodiscard]] static std::optional<ShortcutBinding> fromJson(ShortcutAction action, const QJsonObject &json);

    [[nodiscard]] ShortcutAction action() const { return m_action; }
    [[nodiscard]] quint64 usageCode() const { return m_usageCode; }
    [[nodiscard]] const QString &keyLabel() const { return m_keyLabel; }
    /// In the order recorded; empty only until rebind refuses it.
    [[nodiscard]] const QList<ShortcutModifier> &modifiers() const { return m_modifiers; }

    /// The registration record: identifier "quillon.<action name>", system-wide.
    [[nodiscard]] HotKey toHotKey() const;
    [[nodiscard]] QJsonObject toJson() const;
    /// The modifiers in the order Linux desktops write them, then the key label, joined by "+":
    /// "Ctrl+Shift+P", "Ctrl+Alt+K", whatever order they were pressed in.
    [[nodiscard]] QString displayString() const;
    /// Same key and the same set of modifiers; labels and modifier order do not matter.
    [[nodiscard]] bool sameCombination(const ShortcutBinding &other) const;

    friend bool operator==(const ShortcutBinding &, const ShortcutBinding &) = default;

private:
    /// "Key P" gives "P", "Digit 1" gives "1", other names stay; "Key" for a key with no name.
    [[nodiscard]] static QString labelForPhysical(quint64 usageCode);

    ShortcutAction m_action;
    quint64 m_usageCode;
    QString m_keyLabel;
    QList<ShortcutModifier> m_modifiers;
};

} // namespace quillon
