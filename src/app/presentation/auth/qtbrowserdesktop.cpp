/*
 * Passes addresses to the desktop's browser and switches the window's stay-on-top flag.
 */
#include "presentation/auth/qtbrowserdesktop.h"

#include <QDesktopServices>

namespace quillon {

bool QtBrowserDesktop::openInBrowser(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void QtBrowserDesktop::setWindowAlwaysOnTop(bool onTop)
{
    // The window may be gone by now, and an unchanged flag is left alone.
    if (m_window && m_window->flags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        m_window->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

} // namespace quillon
