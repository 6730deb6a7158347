#include "appmain.h"
#include "display.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "platform/x11/x11compositing.h"
#include "singleinstance.h"
#include "terminationsignals.h"
#include "threadspinning.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    using namespace quillon::host;
    restartWithBoundedThreadSpinning(argv);
    preferX11Platform();
    if (const auto problem = displayProblem()) {
        std::fprintf(stderr, "quillon: %s\n", qPrintable(*problem));
        return 1;
    }

    QApplication app(argc, argv);
    // The process ends with its last window: the tray's Quit destroys the main window.
    QApplication::setQuitOnLastWindowClosed(true);

    // A second copy would show a second tray icon, find its hot-keys taken and write the same
    // files; the one that runs shows its palette instead.
    SingleInstance instance(SingleInstance::currentUserDirectory(),
                            SingleInstance::displayKey(QString::fromLocal8Bit(qgetenv("DISPLAY"))));
    switch (instance.claim()) {
    case SingleInstance::Role::running:
        break;
    case SingleInstance::Role::handedOver:
        return 0;
    case SingleInstance::Role::unanswered:
        std::fprintf(stderr, "quillon: Quillon is already running on this display but does not answer.\n");
        return 1;
    }

    HostProgram host;
    X11HotKeyService hotKeys;
    X11Compositing compositing;
    quillon::QuillonApplication application(host.appSide(), {.hotKeys = &hotKeys, .compositing = &compositing});
    QObject::connect(&instance, &SingleInstance::showRequested, &app, [&application] { application.showPalette(); });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [&application] { application.quit(); });
    return QApplication::exec();
}
