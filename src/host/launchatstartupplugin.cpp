/*
 * Answers two method calls by reading or changing the autostart setting, with one reply on each
 * path and a not-implemented reply for other method names.
 */
#include "launchatstartupplugin.h"

#include "platform/autostart.h"

namespace quillon::host {

LaunchAtStartupPlugin::LaunchAtStartupPlugin(Autostart &autostart)
    : m_autostart(autostart)
{
}

void LaunchAtStartupPlugin::handle(const channels::MethodCall &call, channels::MethodReply reply)
{
    if (call.method == QLatin1String("launchAtStartupIsEnabled")) {
        reply.success(m_autostart.isEnabled());
    } else if (call.method == QLatin1String("launchAtStartupSetEnabled")) {
        const channels::EncodableValue value = call.arguments.value(QStringLiteral("setEnabledValue"));
        // Refused before m_autostart is touched, so a bad call leaves the setting as it was.
        if (!value.isBool()) {
            reply.error(invalidArgumentsCode, QStringLiteral("Missing setEnabledValue"));
            return;
        }
        // A returned value is the failure's text; none means success. The reply true reports that
        // the change worked, so switching autostart off also answers true.
        if (const auto failure = m_autostart.setEnabled(value.toBool()))
            reply.error(failureCode, *failure);
        else
            reply.success(true);
    } else {
        reply.notImplemented();
    }
}

} // namespace quillon::host
