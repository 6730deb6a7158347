#pragma once

#include "core/shortcuts/shortcutbinding.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quillon {

class ShortcutService;

/// What the views see of the hot-keys: a read-only copy of the service's bindings, published
/// again after every change the views make through it. Without a service the state is the
/// defaults and every change does nothing.
class ShortcutController final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The container owns the one ShortcutController")
    /// The actions' names in action order, one capture row each.
    Q_PROPERTY(QStringList actions READ actionNames CONSTANT)

public:
    explicit ShortcutController(ShortcutService *service, QObject *parent = nullptr);

    [[nodiscard]] static QStringList actionNames();
    [[nodiscard]] const ShortcutBinding::Map &state() const { return m_state; }
    /// The state's combination for the action, or the default's.
    [[nodiscard]] ShortcutBinding bindingFor(ShortcutAction action) const;

    /// The service's rebind, its failures passed on unchanged; the state follows on success.
    QCoro::Task<void> rebind(ShortcutAction action, ShortcutBinding binding);
    QCoro::Task<void> restoreDefaults();
    /// Lets the key recorder see the current combinations instead of firing them.
    QCoro::Task<void> suspendHotkeys();
    QCoro::Task<void> resumeHotkeys();

    /// restoreDefaults for a button: not awaited, a failure is logged.
    Q_INVOKABLE void requestRestoreDefaults();

signals:
    void stateChanged();

private:
    void publish();

    ShortcutService *m_service;
    ShortcutBinding::Map m_state;
};

} // namespace quillon
