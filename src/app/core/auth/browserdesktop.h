#pragma once

#include <QUrl>

namespace quillon {

/// What a browser sign-in needs from the desktop: the user's browser, and a main window that
/// steps back while the browser is in front.
class BrowserDesktop
{
public:
    virtual ~BrowserDesktop() = default;
    /// False when the system could not hand the address to a browser.
    virtual bool openInBrowser(const QUrl &url) = 0;
    virtual void setWindowAlwaysOnTop(bool onTop) = 0;
};

} // namespace quillon
