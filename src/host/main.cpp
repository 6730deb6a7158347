#include "appmain.h"
#include "display.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"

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

    HostProgram host;
    X11HotKeyService hotKeys;
    return quillon::runQuillon(host.appSide(), {.hotKeys = &hotKeys});
}
