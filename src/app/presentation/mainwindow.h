#pragma once

#include <QQuickWindow>

namespace quillon {

class Compositing;

/// The program's one window: frameless, translucent, above other windows and out of the task
/// bar. It is never closed while Quillon runs; a close request from the desktop is ignored.
class MainWindow final : public QQuickWindow
{
    Q_OBJECT
    /// Whether what the window leaves transparent shows the desktop. When not, the views fill
    /// the whole window instead of drawing a rounded card with a shadow around it.
    Q_PROPERTY(bool composited READ isComposited NOTIFY compositedChanged)

public:
    static constexpr QSize baseSize{680, 420};

    MainWindow();

    /// Where to ask whether the desktop composites; without one the window counts as
    /// composited. Asked again at each show, since a compositing manager may start or stop.
    void setCompositing(const Compositing *compositing);
    [[nodiscard]] bool isComposited() const { return m_composited; }

    /// Shows the window at its base size, centred on the screen under the pointer.
    void showCentred();

Q_SIGNALS:
    void compositedChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refreshComposited();

    const Compositing *m_compositing = nullptr;
    bool m_composited = true;
};

} // namespace quillon
