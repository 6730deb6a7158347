#pragma once

#include "core/auth/browserdesktop.h"

#include <QPointer>
#include <QWindow>

namespace quillon {

/// The user's default browser through Qt (xdg-open on Linux desktops), and the main window.
class QtBrowserDesktop final : public BrowserDesktop
{
public:
    /// Without a window only the browser is opened.
    explicit QtBrowserDesktop(QWindow *window = nullptr) : m_window(window) {}

    bool openInBrowser(const QUrl &url) override;
    void setWindowAlwaysOnTop(bool onTop) override;

private:
    QPointer<QWindow> m_window;
};

} // namespace quillon
