#include "appmain.h"
#include "channels/channelmessenger.h"
#include "display.h"
#include "hostchannels.h"
#include "hotkeys/x11hotkeyservice.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (const auto problem = quillon::host::displayProblem()) {
        std::fprintf(stderr, "quillon: %s\n", qPrintable(*problem));
        return 1;
    }

    QApplication app(argc, argv);
    // The process ends with its last window: the tray's Quit destroys the main window.
    QApplication::setQuitOnLastWindowClosed(true);

    quillon::channels::ChannelMessenger messenger;
    quillon::host::HostChannels hostChannels(messenger.hostSide());
    quillon::host::X11HotKeyService hotKeys;
    return quillon::runQuillon(messenger.appSide(), {.hotKeys = &hotKeys});
}
