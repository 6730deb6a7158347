/*
 * Stands in for the services that start-up depends on, so a test can script their answers and look
 * at what they were asked. The coroutines finish without waiting for anything outside. Results are
 * set through public fields before start-up runs, and calls are recorded in fields that are read
 * afterwards.
 */
#pragma once

#include "presentation/startup/startupservices.h"

#include <QCoroTask>
#include <QStringList>

#include <stdexcept>

namespace quillon::test {

/// Keeps the actions of every registration, so tests can see what was grabbed and press it.
class RecordingHotkeys final : public HotkeyRegistry
{
public:
    QCoro::Task<void> load() override
    {
        ++loads;
        co_return;
    }
    QCoro::Task<void> registerAll(QList<HotkeyHandler> handlers) override
    {
        // Throws before anything is recorded, so a refused registration leaves no entry. The
        // caller receives the exception when it awaits the task.
        if (refuse)
            throw std::runtime_error("the desktop refused the binding");
        registrations.append(handlers);
        co_return;
    }
    // Reports the latest registration only, in the order given, and an empty list if there was
    // none.
    [[nodiscard]] QList<ShortcutAction> lastActions() const
    {
        QList<ShortcutAction> actions;
        if (!registrations.isEmpty())
            for (const HotkeyHandler &handler : registrations.last())
                actions.append(handler.action);
        return actions;
    }
    void press(ShortcutAction action) const
    {
        // Needs at least one recorded registration, since last() may not be called on an empty
        // list. An action that was not registered is passed over.
        for (const HotkeyHandler &handler : registrations.last())
            if (handler.action == action)
                handler.run();
    }

    int loads = 0;
    bool refuse = false;
    QList<QList<HotkeyHandler>> registrations;
};

class ScriptedUpdateChecker final : public UpdateChecker
{
public:
    QCoro::Task<UpdateCheck> check() override
    {
        ++checks;
        co_return answer;
    }
    UpdateCheck answer{UpdateCheck::Outcome::upToDate, {}, {}};
    int checks = 0;
};

class ScriptedModelResolution final : public ModelResolution
{
public:
    QCoro::Task<std::optional<RecoveryState>> resolve() override { co_return recovery; }
    std::optional<RecoveryState> recovery;
};

class RecordingOverlay final : public ContextOverlay
{
public:
    QCoro::Task<void> init(bool enabled) override
    {
        initialisedWith = enabled;
        co_return;
    }
    QCoro::Task<void> setTheme(QString overlayTheme) override
    {
        theme = overlayTheme;
        co_return;
    }
    QCoro::Task<void> toggle() override { co_return; }

    // Empty until init runs, which keeps "not initialised" apart from "initialised as disabled".
    std::optional<bool> initialisedWith;
    QString theme;
};

} // namespace quillon::test
