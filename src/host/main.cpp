#include "appmain.h"
#include "channels/channelmessenger.h"
#include "contextoverlayplugin.h"
#include "display.h"
#include "hostchannels.h"
#include "hotkeys/x11hotkeyservice.h"
#include "launchatstartupplugin.h"
#include "platform/x11/x11desktop.h"
#include "platform/xdgautostart.h"
#include "textinsertionplugin.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    using namespace quillon::host;
    if (const auto problem = displayProblem()) {
        std::fprintf(stderr, "quillon: %s\n", qPrintable(*problem));
        return 1;
    }

    QApplication app(argc, argv);
    // The process ends with its last window: the tray's Quit destroys the main window.
    QApplication::setQuitOnLastWindowClosed(true);

    quillon::channels::ChannelMessenger messenger;
    X11Desktop desktop;
    TextInsertionPlugin textInsertion(
        {desktop.windows(), desktop.keys(), desktop.selections(), desktop.accessibility(), desktop.accessibleText()},
        QCoreApplication::applicationPid());
    ContextOverlayPlugin contextOverlay({desktop.windows(), desktop.keys(), desktop.selections(), desktop.accessibility(),
                                         desktop.accessibleText(), desktop.selectionWatch(), desktop.pointer(),
                                         desktop.workAreas()},
                                        messenger.hostSide(), QCoreApplication::applicationPid());
    XdgAutostart autostart = XdgAutostart::forCurrentUser();
    LaunchAtStartupPlugin launchAtStartup(autostart);

    HostChannels hostChannels(messenger.hostSide(), textInsertion, contextOverlay, launchAtStartup);
    X11HotKeyService hotKeys;
    return quillon::runQuillon(messenger.appSide(), {.hotKeys = &hotKeys});
}
