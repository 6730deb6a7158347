#pragma once

#include "core/errors/appexception.h"
#include "core/shortcuts/shortcutmodifier.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace quillon {

/// A combination as the system hot-key service takes it, and as the key recorder reports a
/// pressed one (then without identifier).
struct HotKey
{
    /// "quillon." followed by the action's name.
    QString identifier;
    /// The USB HID usage of the physical key (see physicalkeys.h).
    quint64 usageCode = 0;
    /// In the order given; the service does not depend on it.
    QList<ShortcutModifier> modifiers;
    /// True: the combination works whichever application is in front.
    bool systemWide = true;

    friend bool operator==(const HotKey &, const HotKey &) = default;
};

/// The system's global hot-keys, reached by the application only through this interface; the
/// host passes in its platform's implementation. Calls are requests that may complete later.
class HotKeyService
{
public:
    using Callback = std::function<void()>;

    virtual ~HotKeyService() = default;

    /// Takes the combination for this process. Each press runs onPressed, when given, on the UI
    /// event loop; without it the combination is only held. Throws HotKeyRefusedException when
    /// the system or another application keeps the combination, or it cannot be expressed.
    virtual QCoro::Task<void> registerHotKey(HotKey hotKey, Callback onPressed) = 0;
    /// Releases every combination this process took.
    virtual QCoro::Task<void> unregisterAll() = 0;

    /// For a window that a press brings up: from now until one of the program's windows has
    /// the focus, no key the user types reaches another application; the keys go to that
    /// window in the order typed. Called from onPressed, it covers every key after the press.
    /// Nothing where the desktop cannot hold the keyboard.
    virtual void holdKeyboard() {}
    /// Ends the hold at once, for a window that is not coming (or going away again).
    virtual void releaseKeyboard() {}
};

/// The system did not give a hot-key to this process; the message says which and why.
class HotKeyRefusedException final : public AppException
{
public:
    explicit HotKeyRefusedException(QString message);

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("HotKeyRefusedException"); }
};

/// Where the desktop offers no global hot-keys: every registration is refused.
class UnavailableHotKeyService final : public HotKeyService
{
public:
    QCoro::Task<void> registerHotKey(HotKey hotKey, Callback onPressed) override;
    QCoro::Task<void> unregisterAll() override;
};

} // namespace quillon
