#pragma once

#include "core/shortcuts/hotkeyservice.h"
#include "core/shortcuts/shortcutbinding.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <map>

namespace quillon {

class PreferencesService;

/// The process's three hot-keys: their current bindings, the user's changes to them (kept under
/// "custom_shortcuts", only those that differ from the defaults) and their registration with
/// the system. One instance lives as long as the process.
///
/// Every registration step re-registers all three in action order, so the system always holds
/// exactly the current bindings. All calls belong on the UI event loop.
class ShortcutService final
{
public:
    using Handlers = std::map<ShortcutAction, std::function<void()>>;

    /// Without preferences every binding is the default and changes are not kept.
    ShortcutService(PreferencesService *preferences, HotKeyService &hotKeys);

    ShortcutService(const ShortcutService &) = delete;
    ShortcutService &operator=(const ShortcutService &) = delete;

    /// Reads the stored bindings; an action whose entry is not a readable binding gets its
    /// default, the others keep theirs.
    void load();
    [[nodiscard]] bool isLoaded() const { return m_loaded; }

    /// Loads when not yet loaded, replaces the handler table and registers every action. An
    /// action without a handler is registered too, so its combination is held but does nothing.
    /// An action whose combination is refused falls back to its default when that is free;
    /// the others are registered all the same, and the first refusal left is thrown.
    QCoro::Task<void> registerAll(Handlers handlers);

    /// The current binding, in action order.
    [[nodiscard]] const ShortcutBinding::Map &bindings() const { return m_bindings; }
    /// The current binding, or the default when none is held.
    [[nodiscard]] ShortcutBinding bindingFor(ShortcutAction action) const;

    /// Releases every hot-key; the bindings and handlers stay, for resume().
    QCoro::Task<void> suspend();
    QCoro::Task<void> resume();

    /// Binds the action to the combination and stores the change. Throws
    /// ShortcutValidationException (no modifier, or another action's combination: nothing
    /// changes) or ShortcutRegistrationException (the system refused: the previous bindings are
    /// registered again and nothing is stored).
    QCoro::Task<void> rebind(ShortcutAction action, ShortcutBinding binding);
    /// Back to the three defaults, registered, with the stored changes removed. Throws
    /// ShortcutRegistrationException when the system refuses one: the previous bindings are
    /// registered again and kept.
    QCoro::Task<void> restoreDefaults();

private:
    QCoro::Task<void> reregisterAll();
    /// Registers these bindings in place of the current ones; when the system refuses one, the
    /// previous bindings are registered again and ShortcutRegistrationException is thrown.
    QCoro::Task<void> switchTo(ShortcutBinding::Map bindings);
    /// A registration's refusal, or none.
    struct Refusal
    {
        std::exception_ptr error;
        explicit operator bool() const { return bool(error); }
    };
    /// Registers one binding, answering its refusal instead of throwing it.
    QCoro::Task<Refusal> tryRegister(ShortcutAction action, ShortcutBinding binding);
    [[nodiscard]] HotKeyService::Callback handlerFor(ShortcutAction action) const;
    [[nodiscard]] bool isUsedByAnotherAction(ShortcutAction action, const ShortcutBinding &binding) const;
    void persist();

    PreferencesService *m_preferences;
    HotKeyService &m_hotKeys;
    ShortcutBinding::Map m_bindings = ShortcutBinding::defaults();
    Handlers m_handlers;
    bool m_loaded = false;
};

} // namespace quillon
