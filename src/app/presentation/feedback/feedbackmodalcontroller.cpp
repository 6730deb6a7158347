/*
 * Keeps the message text and the sending flag of the feedback dialog and derives from both whether
 * sending is possible. A submission raises the flag, awaits the service, then reports by toast and
 * lowers the flag again. Closing is only requested through a signal, which leaves the dialog
 * itself to whoever listens.
 */
#include "presentation/feedback/feedbackmodalcontroller.h"

#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/services/feedbackservice.h"
#include "presentation/toast/toast.h"

#include <QDebug>
#include <QPointer>

namespace quillon {

FeedbackModalController::FeedbackModalController(FeedbackService *service, Toast &toast, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_toast(toast)
{
}

void FeedbackModalController::setText(const QString &text)
{
    // Cutting before comparing means that typing past a full 5000 characters changes nothing and
    // emits nothing.
    const QString limited = text.left(maxMessageLength);
    if (limited == m_text)
        return;
    // Taken before the change so the signal fires only on a flip: "" to "a" emits it, "a" to "ab"
    // does not.
    const bool couldSend = canSend();
    m_text = limited;
    Q_EMIT textChanged();
    if (couldSend != canSend())
        Q_EMIT canSendChanged();
}

void FeedbackModalController::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    const bool couldSend = canSend();
    m_sending = sending;
    Q_EMIT sendingChanged();
    if (couldSend != canSend())
        Q_EMIT canSendChanged();
}

QCoro::Task<void> FeedbackModalController::submit()
{
    const QString message = m_text.trimmed();
    if (message.isEmpty() || m_sending)
        co_return;
    // The controller may be destroyed during the await, so members are touched afterwards only if
    // this pointer still holds.
    QPointer<FeedbackModalController> self(this);
    Toast &toast = m_toast;
    setSending(true);
    bool sent = false;
    try {
        if (!m_service)
            throw ApiException(QStringLiteral("Feedback is not available in this build"), QString());
        co_await m_service->submit(message);
        sent = true;
    } catch (...) {
        qDebug().noquote() << "Feedback failed: " + describeError(std::current_exception());
    }
    if (!self)
        co_return;
    if (sent) {
        toast.show(QStringLiteral("Thanks for your feedback!"));
        Q_EMIT closeRequested();
    } else {
        toast.showError(QStringLiteral("Couldn't send feedback — please try again"));
    }
    setSending(false);
}

void FeedbackModalController::requestSubmit()
{
    startDetached(submit());
}

bool FeedbackModalController::handleKey(int key, Qt::KeyboardModifiers, bool isAutoRepeat)
{
    if (key != Qt::Key_Escape)
        return false;
    // A held or blocked Escape is still reported as handled.
    if (!isAutoRepeat && !m_sending)
        Q_EMIT closeRequested();
    return true;
}

} // namespace quillon
