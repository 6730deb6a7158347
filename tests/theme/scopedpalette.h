#pragma once

#include <QGuiApplication>
#include <QPalette>

namespace quillon::test {

/// Sets the application palette's window colour for one test and puts the old palette back.
class ScopedPalette
{
public:
    explicit ScopedPalette(const QColor &window) : m_saved(QGuiApplication::palette()) { set(window); }
    ~ScopedPalette() { QGuiApplication::setPalette(m_saved); }
    ScopedPalette(const ScopedPalette &) = delete;
    ScopedPalette &operator=(const ScopedPalette &) = delete;

    static void set(const QColor &window)
    {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
    }

    static inline const QColor darkWindow{0x20, 0x20, 0x22};
    static inline const QColor lightWindow{0xEF, 0xEF, 0xEF};

private:
    QPalette m_saved;
};

} // namespace quillon::test
