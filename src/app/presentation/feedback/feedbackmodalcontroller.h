#pragma once

#include "presentation/dialogs/dialogkeyfilter.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace quillon {

class FeedbackService;
class Toast;

/// The feedback dialog: a message of up to maxLength characters, sent trimmed, one sending at a
/// time. Success closes the dialog with a thank-you toast; a failure keeps it open with the text
/// and shows an error toast.
class FeedbackModalController final : public QObject, public DialogKeyHandler
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool sending READ isSending NOTIFY sendingChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    static constexpr int maxMessageLength = 5000;

    /// Without a service (a build without the account service) every send fails.
    FeedbackModalController(FeedbackService *service, Toast &toast, QObject *parent = nullptr);

    [[nodiscard]] const QString &text() const { return m_text; }
    /// Text beyond maxLength is cut off, as the field refuses it.
    void setText(const QString &text);
    [[nodiscard]] bool isSending() const { return m_sending; }
    [[nodiscard]] bool canSend() const { return !m_sending && !m_text.trimmed().isEmpty(); }
    [[nodiscard]] static int maxLength() { return maxMessageLength; }

    QCoro::Task<void> submit();
    Q_INVOKABLE void requestSubmit();

    /// Escape closes unless a message is being sent.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat) override;

Q_SIGNALS:
    void textChanged();
    void sendingChanged();
    void canSendChanged();
    void closeRequested();

private:
    void setSending(bool sending);

    FeedbackService *m_service;
    Toast &m_toast;
    QString m_text;
    bool m_sending = false;
};

} // namespace quillon
