/*
 * Keeps the bindings in m_bindings and brings the system's hot-keys in line with them. load fills
 * the map from the preferences, and registerAll stores the handlers and takes the combinations.
 * rebind and restoreDefaults both go through switchTo, which brings the old map back when the
 * system refuses, and they touch the preferences only after it succeeds. suspend and resume
 * release and retake the hot-keys without changing the map.
 */
#include "core/shortcuts/shortcutservice.h"

#include "core/preferences/preferenceserrors.h"
#include "core/preferences/preferencesservice.h"
#include "core/shortcuts/hotkeyservice.h"
#include "core/shortcuts/shortcuterrors.h"

#include <QDebug>

#include <algorithm>

namespace quillon {

ShortcutService::ShortcutService(PreferencesService *preferences, HotKeyService &hotKeys)
    : m_preferences(preferences)
    , m_hotKeys(hotKeys)
{
}

void ShortcutService::load()
{
    QJsonObject stored;
    if (m_preferences) {
        // A damaged value must not cost the user every hot-key: it reads as "no changes".
        try {
            // Other exceptions pass to the caller, with m_bindings and m_loaded still untouched.
            stored = m_preferences->getCustomShortcuts();
        } catch (const PreferencesDecodeException &e) {
            qDebug().noquote() << "Stored shortcuts unreadable, using the defaults:" << e.toString();
        }
    }
    m_bindings.clear();
    for (const ShortcutAction action : allShortcutActions) {
        const QJsonValue entry = stored.value(shortcutActionName(action));
        std::optional<ShortcutBinding> binding;
        // A missing, malformed or refused entry costs only its own action, which gets its default.
        // After the loop every action has a binding.
        if (entry.isObject())
            binding = ShortcutBinding::fromJson(action, entry.toObject());
        m_bindings.insert_or_assign(action, binding.value_or(ShortcutBinding::defaultFor(action)));
    }
    m_loaded = true;
}

QCoro::Task<void> ShortcutService::registerAll(Handlers handlers)
{
    if (!m_loaded)
        load();
    // Stored before any registration, because handlerFor reads it for each hot-key.
    m_handlers = handlers;
    co_await m_hotKeys.unregisterAll();
    // Each action on its own: a stored combination the desktop will not give us (another
    // program took it since) must not cost the user the other hot-keys. Such an action falls
    // back to its default for this session; the stored choice stays for the next start.
    std::exception_ptr firstRefusal;
    // A copy, since the loop writes to m_bindings and other code may run during each co_await.
    const ShortcutBinding::Map bindings = m_bindings;
    for (const auto &[action, binding] : bindings) {
        Refusal refusal = co_await tryRegister(action, binding);
        const ShortcutBinding fallback = ShortcutBinding::defaultFor(action);
        // Evaluated left to right, so the default is requested only if it differs from the refused
        // combination and no other action holds it. If openPalette's own choice is refused while
        // saveNewPrompt is bound to Control+Shift+P, openPalette gets no fallback.
        if (refusal && !fallback.sameCombination(binding) && !isUsedByAnotherAction(action, fallback)
            && !co_await tryRegister(action, fallback)) {
            qDebug().noquote() << "Hot-key" << binding.displayString() << "is taken; using"
                               << fallback.displayString() << "for" << shortcutActionName(action);
            m_bindings.insert_or_assign(action, fallback);
            refusal = {};
        }
        // Thrown only after the loop, so that the remaining actions still get their turn.
        if (refusal && !firstRefusal)
            firstRefusal = refusal.error;
    }
    if (firstRefusal)
        std::rethrow_exception(firstRefusal);
}

ShortcutBinding ShortcutService::bindingFor(ShortcutAction action) const
{
    const auto found = m_bindings.find(action);
    return found != m_bindings.end() ? found->second : ShortcutBinding::defaultFor(action);
}

QCoro::Task<void> ShortcutService::suspend()
{
    co_await m_hotKeys.unregisterAll();
}

QCoro::Task<void> ShortcutService::resume()
{
    co_await reregisterAll();
}

// Both checks come before any hot-key is released, so an invalid combination leaves the
// registrations as they were. The action's own current binding is no conflict.
QCoro::Task<void> ShortcutService::rebind(ShortcutAction action, ShortcutBinding binding)
{
    if (binding.modifiers().isEmpty())
        throw ShortcutValidationException(QStringLiteral("Add at least one modifier key (e.g. Ctrl, Cmd or Shift)."));
    for (const auto &[other, current] : m_bindings) {
        if (other != action && current.sameCombination(binding)) {
            throw ShortcutValidationException(QStringLiteral("That combination is already used by \"%1\".")
                                                  .arg(shortcutActionLabel(other)));
        }
    }

    ShortcutBinding::Map bindings = m_bindings;
    bindings.insert_or_assign(action, binding);
    co_await switchTo(std::move(bindings));
    // Skipped when switchTo throws, so a refused combination is never stored.
    persist();
}

QCoro::Task<void> ShortcutService::restoreDefaults()
{
    co_await switchTo(ShortcutBinding::defaults());
    if (m_preferences)
        m_preferences->clearCustomShortcuts();
}

// All or nothing: either the whole new map is registered, or the previous one is put back and
// ShortcutRegistrationException is thrown.
QCoro::Task<void> ShortcutService::switchTo(ShortcutBinding::Map bindings)
{
    const ShortcutBinding::Map previous = m_bindings;
    // Set before registering, because reregisterAll reads m_bindings.
    m_bindings = std::move(bindings);
    std::exception_ptr refusal;
    try {
        co_await reregisterAll();
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch block, and restoring needs
        // it.
        refusal = std::current_exception();
    }
    if (!refusal)
        co_return;
    // The combinations that worked before work again, and what is shown is what is registered.
    m_bindings = previous;
    std::exception_ptr restoreFailure;
    try {
        co_await reregisterAll();
    } catch (...) {
        restoreFailure = std::current_exception();
    }
    // The user's answer is the same either way; the log keeps what else went wrong.
    if (restoreFailure)
        qDebug().noquote() << "Restoring the previous hot-keys failed:" << describeError(restoreFailure);
    throw ShortcutRegistrationException(refusal);
}

// Unlike registerAll, this stops at the first refusal and uses no fallback, leaving the later
// actions unregistered; switchTo relies on the exception to start the restore.
QCoro::Task<void> ShortcutService::reregisterAll()
{
    co_await m_hotKeys.unregisterAll();
    // Copies: a handler may rebind, and a rebind replaces the map being walked.
    const ShortcutBinding::Map bindings = m_bindings;
    for (const auto &[action, binding] : bindings)
        co_await m_hotKeys.registerHotKey(binding.toHotKey(), handlerFor(action));
}

// Turns any exception into a value, so registerAll can carry on with its loop; a null error means
// the combination was taken.
QCoro::Task<ShortcutService::Refusal> ShortcutService::tryRegister(ShortcutAction action, ShortcutBinding binding)
{
    std::exception_ptr error;
    try {
        co_await m_hotKeys.registerHotKey(binding.toHotKey(), handlerFor(action));
    } catch (...) {
        error = std::current_exception();
    }
    co_return Refusal{error};
}

HotKeyService::Callback ShortcutService::handlerFor(ShortcutAction action) const
{
    // An entry holding an empty function counts as no handler: the combination is then held but
    // runs nothing.
    if (const auto handler = m_handlers.find(action); handler != m_handlers.end() && handler->second)
        return handler->second;
    return {};
}

// Looks at the live map, so defaults already assigned earlier in registerAll's loop count as used.
bool ShortcutService::isUsedByAnotherAction(ShortcutAction action, const ShortcutBinding &binding) const
{
    return std::any_of(m_bindings.begin(), m_bindings.end(), [&](const auto &entry) {
        return entry.first != action && entry.second.sameCombination(binding);
    });
}

void ShortcutService::persist()
{
    QJsonObject changed;
    for (const auto &[action, binding] : m_bindings) {
        // Only departures from the defaults are stored. Shift+Control+P for openPalette equals its
        // default Control+Shift+P and is left out.
        if (!ShortcutBinding::defaultFor(action).sameCombination(binding))
            changed.insert(shortcutActionName(action), binding.toJson());
    }
    if (!m_preferences)
        return;
    // With nothing changed, the stored value is removed instead of being written as an empty
    // object.
    if (changed.isEmpty())
        m_preferences->clearCustomShortcuts();
    else
        m_preferences->setCustomShortcuts(changed);
}

} // namespace quillon
