/*
 * Sets up a frameless, transparent tool window, centres it on request and swallows close events.
 * Whether the desktop composites is cached, and looked up again when the source is set and at each
 * show event.
 */
#include "presentation/mainwindow.h"

#include "presentation/window/compositing.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace quillon {

MainWindow::MainWindow()
{
    setTitle(QStringLiteral("Quillon"));
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setColor(Qt::transparent);
    resize(baseSize);
}

void MainWindow::setCompositing(const Compositing *compositing)
{
    m_compositing = compositing;
    refreshComposited();
}

void MainWindow::refreshComposited()
{
    const bool composited = !m_compositing || m_compositing->isActive();
    if (composited == m_composited)
        return;
    m_composited = composited;
    Q_EMIT compositedChanged();
}

void MainWindow::showCentred()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // The area's own origin matters on a second screen: an area from x 1920, 1920 wide, puts a
        // 680 wide window at 1920 + 620 = 2540.
        setPosition(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    show();
    requestActivate();
}

void MainWindow::showEvent(QShowEvent *event)
{
    // Comes before the base class handles the event, so the views have the current value by then.
    refreshComposited();
    QQuickWindow::showEvent(event);
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    return QQuickWindow::event(event);
}

} // namespace quillon
