#pragma once

#include "channels/methodchannel.h"

namespace quillon::host {

class Autostart;

/// Serves "launch_at_startup": whether the session starts Quillon at login, and changing that.
class LaunchAtStartupPlugin final
{
public:
    static inline const QString failureCode = QStringLiteral("SM_ERROR");
    static inline const QString invalidArgumentsCode = QStringLiteral("INVALID_ARGS");

    /// autostart must outlive the plugin.
    explicit LaunchAtStartupPlugin(Autostart &autostart);

    void handle(const channels::MethodCall &call, channels::MethodReply reply);

private:
    Autostart &m_autostart;
};

} // namespace quillon::host
