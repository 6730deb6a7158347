#pragma once

#include "core/shortcuts/hotkeyservice.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

namespace quillon {

class ShortcutCapture;

/// An invisible item that, while it exists, takes every key press of its window (whichever item
/// has focus) and hands the pressed combination to its capture. Key releases pass untouched.
/// (Not final: QML derives from the types it creates.)
class ShortcutKeyRecorder : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillon::ShortcutCapture *capture READ capture WRITE setCapture NOTIFY captureChanged)

public:
    explicit ShortcutKeyRecorder(QQuickItem *parent = nullptr);
    ~ShortcutKeyRecorder() override;

    [[nodiscard]] ShortcutCapture *capture() const;
    void setCapture(ShortcutCapture *capture);

    /// The pressed key (from its X keysym) and the modifiers held with it, in ShortcutModifier
    /// order and without the modifier the pressed key itself belongs to.
    [[nodiscard]] static HotKey recordedCombination(const QKeyEvent &event);

signals:
    void captureChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);

    QPointer<ShortcutCapture> m_capture;
    QPointer<QQuickWindow> m_window;
};

} // namespace quillon
