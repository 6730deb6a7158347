#pragma once

#include "core/shortcuts/hotkeyservice.h"

#include <QList>
#include <QString>

#include <functional>

namespace quillon::test {

/// A hot-key service in memory: it keeps what is registered, refuses what the test says and
/// "presses" a registered hot-key on request.
class FakeHotKeyService final : public HotKeyService
{
public:
    struct Registration
    {
        HotKey hotKey;
        Callback onPressed;
    };

    /// Registrations that this predicate accepts are refused.
    std::function<bool(const HotKey &)> refuse = [](const HotKey &) { return false; };
    QList<Registration> registered;
    int registerCalls = 0;
    int unregisterCalls = 0;

    QCoro::Task<void> registerHotKey(HotKey hotKey, Callback onPressed) override
    {
        ++registerCalls;
        if (refuse(hotKey))
            throw HotKeyRefusedException(QStringLiteral("refused ") + hotKey.identifier);
        registered.append({hotKey, onPressed});
        co_return;
    }

    QCoro::Task<void> unregisterAll() override
    {
        ++unregisterCalls;
        registered.clear();
        co_return;
    }

    [[nodiscard]] QStringList identifiers() const
    {
        QStringList names;
        for (const Registration &registration : registered)
            names.append(registration.hotKey.identifier);
        return names;
    }

    [[nodiscard]] const Registration *find(const QString &identifier) const
    {
        for (const Registration &registration : registered) {
            if (registration.hotKey.identifier == identifier)
                return &registration;
        }
        return nullptr;
    }

    /// Runs the callback of the hot-key registered under this identifier; false when none is
    /// registered or it has no callback.
    bool press(const QString &identifier) const
    {
        const Registration *registration = find(identifier);
        if (!registration || !registration->onPressed)
            return false;
        registration->onPressed();
        return true;
    }
};

} // namespace quillon::test
