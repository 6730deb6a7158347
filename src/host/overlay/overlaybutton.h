#pragma once

#include <QRasterWindow>
#include <QTimer>

namespace quillon::host {

/// The round button shown next to selected text in other applications, in a window of its own
/// that stays above every other and never takes the keyboard focus or the active state: the
/// application holding the selection stays active, so its selection stays selected.
class OverlayButton final : public QRasterWindow
{
    Q_OBJECT

public:
    /// System follows the desktop's palette; Light and Dark force a look.
    enum class Look { System, Light, Dark };

    static constexpr int size = 32;

    OverlayButton();

    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    void setLoading(bool loading);
    [[nodiscard]] bool isHovered() const { return m_isHovered; }
    void setLook(Look look);
    /// Drops the loading look for a second, so that the user sees the click did not go through.
    void showError();

    /// Moves the top-left corner to position, in Qt's logical pixels, and shows the button above
    /// every other window.
    void showAt(const QPoint &position);

signals:
    /// The user pressed the button (never while loading).
    void clicked();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);

    bool m_isLoading = false;
    bool m_isHovered = false;
    Look m_look = Look::System;
    bool m_loadingBeforeError = false;
    QTimer m_errorTimer;
};

} // namespace quillon::host
