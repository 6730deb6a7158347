#pragma once

#include "channels/methodchannel.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillon {

/// The application's side of "com.quillon/context_overlay": switches the host's floating
/// enhance button on and off, gives it the theme, and turns its clicks into an enhancement of
/// the text selected next to it. Never throws: channel errors are logged and change nothing.
class ContextOverlayService final : public QObject
{
public:
    static inline const QString channelName = QStringLiteral("com.quillon/context_overlay");

    /// What a click does with the text selected next to the button.
    using EnhanceCallback = std::function<void(QString text)>;

    /// Serves the host's calls until destroyed or until a newer service takes the channel over;
    /// hostChannels must outlive the service. Destroying it never unhooks a newer service.
    ContextOverlayService(channels::MessengerEndpoint &hostChannels, EnhanceCallback enhance);

    /// The last state the host accepted.
    [[nodiscard]] bool isEnabled() const { return m_enabled; }

    QCoro::Task<void> init(bool enabled);
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    QCoro::Task<void> toggle();
    /// "system", "light" or "dark".
    QCoro::Task<void> setTheme(QString theme);

private:
    QCoro::Task<std::optional<QString>> readFocusedText();
    void handleNativeCall(const channels::MethodCall &call, channels::MethodReply reply);
    QCoro::Task<void> handleOverlayClick();

    channels::MethodChannel m_channel;
    EnhanceCallback m_enhance;
    bool m_enabled = false;
};

} // namespace quillon
