/*
 * Maps each action to its stored name and to the label and description shown to the user. The name
 * is the only one of these texts that is read back.
 */
#include "core/shortcuts/shortcutaction.h"

namespace quillon {

QString shortcutActionName(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::openPalette:
        return QStringLiteral("openPalette");
    case ShortcutAction::saveNewPrompt:
        return QStringLiteral("saveNewPrompt");
    case ShortcutAction::enhanceText:
        return QStringLiteral("enhanceText");
    }
    // The switch has no default, so compilers can warn when a new action lacks a case. Reaching
    // this point is undefined behaviour: never cast an unchecked number to the enum.
    Q_UNREACHABLE();
    return {};
}

// Searches by the names shortcutActionName gives, so the two directions cannot drift apart. The
// match is exact and case-sensitive: "OpenPalette" gives none.
std::optional<ShortcutAction> shortcutActionFromName(QStringView name)
{
    for (const ShortcutAction action : allShortcutActions) {
        if (shortcutActionName(action) == name)
            return action;
    }
    return std::nullopt;
}

QString shortcutActionLabel(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::openPalette:
        return QStringLiteral("Open Command Palette");
    case ShortcutAction::saveNewPrompt:
        return QStringLiteral("Save New Prompt");
    case ShortcutAction::enhanceText:
        return QStringLiteral("Enhance Text");
    }
    Q_UNREACHABLE();
    return {};
}

QString shortcutActionDescription(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::openPalette:
        return QStringLiteral("Search and retrieve your prompts");
    case ShortcutAction::saveNewPrompt:
        return QStringLiteral("Capture a prompt for later use");
    case ShortcutAction::enhanceText:
        return QStringLiteral("Improve any selected text with AI");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace quillon
