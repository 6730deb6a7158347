/*
 * Lets GoogleTest print shortcut values as text when a comparison fails. It finds these overloads
 * by argument-dependent lookup, so they have to stay in the namespace of the types they print.
 */
#pragma once

#include "core/shortcuts/shortcutbinding.h"

#include <ostream>

namespace quillon {

inline void PrintTo(ShortcutAction action, std::ostream *os)
{
    *os << shortcutActionName(action).toStdString();
}

inline void PrintTo(const ShortcutBinding &binding, std::ostream *os)
{
    *os << shortcutActionName(binding.action()).toStdString() << ' ' << binding.displayString().toStdString()
        << " (usage " << binding.usageCode() << ')';
}

inline void PrintTo(const HotKey &hotKey, std::ostream *os)
{
    *os << hotKey.identifier.toStdString() << " usage " << hotKey.usageCode << " with " << hotKey.modifiers.size()
        << " modifiers";
}

} // namespace quillon
