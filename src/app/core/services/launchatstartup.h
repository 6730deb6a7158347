#pragma once

#include "core/errors/appexception.h"

#include <QCoroTask>
#include <QString>

namespace quillon {

namespace channels {
class MessengerEndpoint;
}

/// The host refused to change launch at login, or gave no usable answer. The message is the
/// host's error (its description of what the desktop refused) or names the missing answer.
class LaunchAtStartupException final : public AppException
{
public:
    using AppException::AppException;

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("LaunchAtStartupException"); }
};

/// Launch at login, which the host keeps as a desktop setting over "launch_at_startup".
/// It changes the setting only when it differs, so asking twice does nothing twice.
class LaunchAtStartup final
{
public:
    static inline const QString channelName = QStringLiteral("launch_at_startup");

    /// hostChannels must outlive this object.
    explicit LaunchAtStartup(channels::MessengerEndpoint &hostChannels);

    /// Throws LaunchAtStartupException when the host fails or answers anything but a boolean.
    QCoro::Task<bool> isEnabled();
    /// Registers the program unless it already is; answers true. Throws like isEnabled, and
    /// when the host cannot register it.
    QCoro::Task<bool> enable();
    /// Unregisters the program if it is registered; answers true. Throws like enable.
    QCoro::Task<bool> disable();

private:
    QCoro::Task<void> setEnabled(bool enabled);

    channels::MessengerEndpoint &m_hostChannels;
};

} // namespace quillon
