#include "overlay/overlaybutton.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>

namespace quillon::host {

namespace {

struct Colours
{
    QColor background;
    QColor accent;
    QColor loading;
    QColor separator;
    QColor label;
};

Colours coloursFor(OverlayButton::Look look)
{
    // The loading blue is the same in every look, as a system blue is.
    const QColor blue(0x0a, 0x84, 0xff);
    switch (look) {
    case OverlayButton::Look::Light:
        return {QColor(0xf6, 0xf6, 0xf6), QColor(0x00, 0x7a, 0xff), blue, QColor(0x3c, 0x3c, 0x43), Qt::black};
    case OverlayButton::Look::Dark:
        return {QColor(0x2b, 0x2b, 0x2d), QColor(0x0a, 0x84, 0xff), blue, QColor(0x8e, 0x8e, 0x93), Qt::white};
    case OverlayButton::Look::System:
        break;
    }
    const QPalette palette = QGuiApplication::palette();
    return {palette.color(QPalette::Window), palette.color(QPalette::Highlight), blue, palette.color(QPalette::Mid),
            palette.color(QPalette::WindowText)};
}

QColor withOpacity(QColor colour, float opacity)
{
    colour.setAlphaF(opacity);
    return colour;
}

} // namespace

OverlayButton::OverlayButton()
{
    // ToolTip makes the window override-redirect: the window manager neither frames, focuses nor
    // activates it. It stays out of the application's "last window closed" count as well.
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setProperty("_q_showWithoutActivating", true);
    QSurfaceFormat format = this->format();
    format.setAlphaBufferSize(8);
    setFormat(format);
    resize(size, size);
    // Without a compositor the alpha channel is ignored; the shape keeps the window round anyway.
    setMask(QRegion(0, 0, size, size, QRegion::Ellipse));
    setCursor(Qt::PointingHandCursor);

    m_errorTimer.setSingleShot(true);
    m_errorTimer.setInterval(1000);
    connect(&m_errorTimer, &QTimer::timeout, this, [this] { setLoading(m_loadingBeforeError); });
}

void OverlayButton::setLoading(bool loading)
{
    m_errorTimer.stop();
    m_isLoading = loading;
    update();
}

void OverlayButton::setLook(Look look)
{
    m_look = look;
    update();
}

void OverlayButton::showError()
{
    // A second error within the second keeps the state from before the first.
    if (!m_errorTimer.isActive())
        m_loadingBeforeError = m_isLoading;
    m_isLoading = false;
    update();
    m_errorTimer.start();
}

void OverlayButton::showAt(const QPoint &position)
{
    setPosition(position);
    if (!isVisible())
        show();
    // Nobody stacks an override-redirect window for us: a window the user clicked since would
    // cover the button.
    raise();
}

bool OverlayButton::event(QEvent *event)
{
    if (event->type() == QEvent::Enter)
        setHovered(true);
    else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide)
        setHovered(false);
    return QRasterWindow::event(event);
}

void OverlayButton::paintEvent(QPaintEvent *)
{
    const Colours colours = coloursFor(m_look);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, width(), height()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF circle = QRectF(0, 0, width(), height()).adjusted(1, 1, -1, -1);
    const QColor fill = m_isLoading   ? withOpacity(colours.loading, 0.9f)
                        : m_isHovered ? withOpacity(colours.accent, 0.9f)
                                      : withOpacity(colours.background, 0.95f);
    painter.setBrush(fill);
    painter.setPen(QPen(withOpacity(colours.separator, 0.3f), 0.5));
    painter.drawEllipse(circle);

    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(m_isLoading || m_isHovered ? QColor(Qt::white) : colours.label);
    painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignCenter,
                     m_isLoading ? QStringLiteral("⌛") : QStringLiteral("✦"));
}

void OverlayButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && !m_isLoading)
        emit clicked();
}

void OverlayButton::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    update();
}

} // namespace quillon::host
