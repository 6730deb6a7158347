#include "presentation/toast/toast.h"

#include <algorithm>

namespace quillon {

Toast::Toast(QObject *parent) : QObject(parent)
{
    // Restarting a single-shot timer for each new toast is what makes the earlier toast's
    // removal do nothing once it has been replaced.
    m_fadeOutTimer.setSingleShot(true);
    m_removeTimer.setSingleShot(true);
    connect(&m_fadeOutTimer, &QTimer::timeout, this, [this] {
        m_fadingOut = true;
        emit changed();
    });
    connect(&m_removeTimer, &QTimer::timeout, this, [this] {
        m_visible = false;
        m_fadingOut = false;
        emit changed();
    });
}

void Toast::show(const QString &message)
{
    showToast(Type::success, message, defaultVisibleDuration);
}

void Toast::showError(const QString &message)
{
    showToast(Type::error, message, defaultVisibleDuration);
}

void Toast::showWarning(const QString &message)
{
    showToast(Type::warning, message, defaultVisibleDuration);
}

void Toast::showInfo(const QString &message, int visibleDurationMs)
{
    showToast(Type::info, message, std::chrono::milliseconds(visibleDurationMs));
}

void Toast::showToast(Type type, const QString &message, std::chrono::milliseconds visibleDuration)
{
    m_type = type;
    m_message = message;
    m_visible = true;
    m_fadingOut = false;
    ++m_serial;
    // Long enough to be read: a message that says what an import left out runs to a few lines.
    visibleDuration = std::max(visibleDuration, readingTimePerCharacter * int(message.size()));
    m_fadeOutTimer.start(std::max(visibleDuration - fadeOutLead, std::chrono::milliseconds(0)));
    m_removeTimer.start(visibleDuration);
    emit changed();
}

} // namespace quillon
