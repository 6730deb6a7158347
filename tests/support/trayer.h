#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>

namespace quillon::test {

/// trayer, an XEmbed tray as light desktops have, at the top right of the screen for as long as
/// the object lives.
class Trayer
{
public:
    static constexpr int width = 200;
    static constexpr int height = 40;

    Trayer()
    {
        m_process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                                   QStringLiteral("--width"), QString::number(width), QStringLiteral("--height"),
                                                   QString::number(height)});
    }
    ~Trayer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Trayer(const Trayer &) = delete;
    Trayer &operator=(const Trayer &) = delete;

    /// Where the tray's icons dock.
    [[nodiscard]] static QRect strip()
    {
        return {QGuiApplication::primaryScreen()->geometry().topRight() - QPoint(width - 1, 0), QSize(width, height)};
    }

private:
    QProcess m_process;
};

} // namespace quillon::test
