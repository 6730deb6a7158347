#pragma once

#include "core/shortcuts/shortcutbinding.h"
#include "presentation/shortcuts/shortcutcontroller.h"
#include "presentation/toast/toast.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quillon {

/// The rules of one shortcut capture row: a tap starts recording with the hot-keys suspended
/// (so pressing the current combination reaches the row instead of firing it), Escape cancels,
/// a modifier key alone keeps recording, any other key ends recording and commits the
/// combination. ShortcutCaptureRow.qml draws it. (Not final: QML derives from the types it creates.)
class ShortcutCapture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The action's name: "openPalette", "saveNewPrompt" or "enhanceText".
    Q_PROPERTY(QString action READ actionName WRITE setActionName NOTIFY actionChanged)
    Q_PROPERTY(quillon::ShortcutController *controller READ controller WRITE setController NOTIFY controllerChanged)
    /// Where refused combinations are reported.
    Q_PROPERTY(quillon::Toast *toast READ toast WRITE setToast NOTIFY toastChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    Q_PROPERTY(QString combination READ combination NOTIFY combinationChanged)
    Q_PROPERTY(QString label READ label NOTIFY actionChanged)
    Q_PROPERTY(QString description READ description NOTIFY actionChanged)

public:
    static constexpr quint64 escapeKey = 0x70029;

    explicit ShortcutCapture(QObject *parent = nullptr);
    /// Removed while recording: the hot-keys come back.
    ~ShortcutCapture() override;

    [[nodiscard]] QString actionName() const;
    void setActionName(const QString &name);
    [[nodiscard]] ShortcutAction action() const { return m_action; }
    [[nodiscard]] ShortcutController *controller() const { return m_controller; }
    void setController(ShortcutController *controller);
    [[nodiscard]] Toast *toast() const { return m_toast; }
    void setToast(Toast *toast);
    [[nodiscard]] bool isRecording() const { return m_recording; }
    /// The current combination as the controller's state shows it ("Ctrl+Shift+P").
    [[nodiscard]] QString combination() const;
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString description() const;

    Q_INVOKABLE void startRecording();
    /// A key press seen by the recorder while recording.
    void onRecorded(const HotKey &recorded);
    void cancelRecording();
    /// Rebinds through the controller, reports a refusal in a toast and brings the hot-keys
    /// back whatever happened. Failures other than the two refusals are thrown.
    QCoro::Task<void> commit(ShortcutBinding binding);

signals:
    void actionChanged();
    void controllerChanged();
    void toastChanged();
    void recordingChanged();
    void combinationChanged();

private:
    void setRecording(bool recording);

    ShortcutAction m_action = ShortcutAction::openPalette;
    QPointer<ShortcutController> m_controller;
    QPointer<Toast> m_toast;
    bool m_recording = false;
    /// The controller whose hot-keys this row suspended.
    QPointer<ShortcutController> m_keptController;
};

} // namespace quillon
