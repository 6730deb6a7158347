#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace quillon {

/// The program-wide notification: one toast at a time, a later one replaces an earlier one at
/// once. This object keeps the timing; ToastOverlay.qml draws whatever it currently holds.
class Toast final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    Q_PROPERTY(bool fadingOut READ isFadingOut NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(Type type READ type NOTIFY changed)
    /// Grows with every toast shown, so the view can restart its fade-in for a replacement.
    Q_PROPERTY(int serial READ serial NOTIFY changed)

public:
    enum class Type { success, error, warning, info };
    Q_ENUM(Type)

    static constexpr std::chrono::milliseconds defaultVisibleDuration{2000};
    /// A toast stays at least this long per character of its message (20 characters a second).
    static constexpr std::chrono::milliseconds readingTimePerCharacter{50};
    static constexpr std::chrono::milliseconds fadeOutLead{400};

    explicit Toast(QObject *parent = nullptr);

    Q_INVOKABLE void show(const QString &message);
    Q_INVOKABLE void showError(const QString &message);
    Q_INVOKABLE void showWarning(const QString &message);
    Q_INVOKABLE void showInfo(const QString &message, int visibleDurationMs = int(defaultVisibleDuration.count()));

    [[nodiscard]] bool isVisible() const { return m_visible; }
    [[nodiscard]] bool isFadingOut() const { return m_fadingOut; }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] Type type() const { return m_type; }
    [[nodiscard]] int serial() const { return m_serial; }

signals:
    void changed();

private:
    void showToast(Type type, const QString &message, std::chrono::milliseconds visibleDuration);

    QString m_message;
    Type m_type = Type::success;
    bool m_visible = false;
    bool m_fadingOut = false;
    int m_serial = 0;
    QTimer m_fadeOutTimer;
    QTimer m_removeTimer;
};

} // namespace quillon
