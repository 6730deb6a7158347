#pragma once

#include <QQuickWindow>

namespace quillon {

/// The program's one window: frameless, translucent, above other windows and out of the task
/// bar. It is never closed while Quillon runs; a close request from the desktop is ignored.
class MainWindow final : public QQuickWindow
{
    Q_OBJECT

public:
    static constexpr QSize baseSize{680, 420};

    MainWindow();

    /// Shows the window at its base size, centred on the screen under the pointer.
    void showCentred();

protected:
    bool event(QEvent *event) override;
};

} // namespace quillon
