/*
 * Builds the running program and drives its start-up. The constructor sets the application-wide
 * names, font and style, builds the window, engine, container and shell as members of one heap
 * object, routes error reports to telemetry and then starts a detached coroutine. That coroutine
 * waits for the shell to prepare, exposes the services to QML, creates the root item and arms a
 * one-time handler for the first frame. Tray commands reach the shell through a pointer that is
 * filled in only once the shell exists. The destructor unhooks error reporting before the members
 * go.
 */
#include "appmain.h"

#include "core/auth/authnotifier.h"
#include "core/errors/detachedtask.h"
#include "core/errors/errorreporter.h"
#include "core/telemetry/telemetrysink.h"
#include "presentation/auth/qtbrowserdesktop.h"
#include "presentation/mainwindow.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/root/qmlexposure.h"
#include "presentation/startup/appshell.h"
#include "presentation/startup/desktopservices.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>

namespace quillon {

namespace {

// The app root fills the window; it is created inside the window so it can anchor to it.
std::unique_ptr<QQuickItem> createAppRoot(QQmlEngine &engine, MainWindow &window)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quillon/QuillonApp.qml")));
    auto *item = qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext()));
    if (!item) {
        qWarning().noquote() << "Cannot create the app root:" << component.errorString();
        return nullptr;
    }
    // Must come between beginCreate() and completeCreate(), so that bindings to the parent find
    // the window's content item when they are first evaluated.
    item->setParentItem(window.contentItem());
    component.completeCreate();
    // setParentItem() sets the visual parent, not an owner, so the caller's pointer has to keep
    // the item alive and delete it.
    return std::unique_ptr<QQuickItem>(item);
}

// What startUp() works on. It has to outlive the constructor that makes it, because the coroutine
// and its first-frame handler hold a reference to it.
struct Running
{
    ErrorReporter &errors;
    QQmlEngine &engine;
    MainWindow &window;
    AppContainer &container;
    AppShell &shell;
    std::unique_ptr<QQuickItem> appRoot;
};

// Everything from loading the hot-key bindings to the first frame, in order.
QCoro::Task<void> startUp(Running &app)
{
    co_await app.shell.prepare();
    exposeToQml(app.engine, app.container, app.shell);
    app.appRoot = createAppRoot(app.engine, app.window);
    app.container.telemetry().track(AppLaunched());
    // With the shell as context the handler runs in the shell's thread, even when a render thread
    // swaps the frame, and the connection ends with the shell.
    QObject::connect(&app.window, &QQuickWindow::frameSwapped, &app.shell, [&app] {
        app.container.telemetry().track(StartupTimingRecorded(app.errors.elapsedMsSinceLaunch()));
        startDetached(app.shell.afterFirstFrame());
    }, Qt::SingleShotConnection);
    // Asks for a frame, so frameSwapped comes even if nothing else makes the window repaint.
    app.window.update();
}

// The services of the desktop the host serves, as start-up plugs them in. The tray's commands
// go to the shell, which exists only once it has its services.
StartupServices desktopServices(AppContainer &container, AppShell *&shell)
{
    StartupServices services;
    services.launchAtLogin = std::make_shared<HostLaunchAtLogin>(container.launchAtStartup());
    services.hotkeys = std::make_shared<ShortcutHotkeys>(container.shortcutService());
    services.updateChecker = container.updateChecker();
    // This runs while the shell is still being constructed, when the pointer is null. The
    // callbacks therefore capture the pointer by reference and read it only when a command
    // arrives.
    services.tray = std::make_shared<TrayMenuIcon>(container, TrayCallbacks{
        .showWindow = [&shell] { shell->showFromTray(); },
        .newPrompt = [&shell] { shell->newPromptFromTray(); },
        .quit = [&shell] { shell->quitFromTray(); },
    });
    services.makeContextOverlay = [&container](std::function<void(QString)> enhanceSelection) {
        return std::make_shared<HostContextOverlay>(container.hostChannels(), std::move(enhanceSelection));
    };
    services.modelResolution = std::make_shared<InstalledModelResolution>(container);
    return services;
}

void connectTray(AppShell &shell)
{
    // The cast holds because desktopServices() puts a TrayMenuIcon there; another kind of tray
    // would make it undefined behaviour.
    auto &tray = static_cast<TrayMenuIcon &>(*shell.services().tray).service();
    QObject::connect(&tray, &TrayService::actions, &shell, [&shell](TrayAction action) {
        // Without a mounted palette the action is dropped, not kept for later.
        if (PaletteController *palette = shell.mountedPalette())
            palette->onTrayAction(action);
    });
    QObject::connect(&tray, &TrayService::promptContent, &shell, [&shell](const QString &content) {
        if (PaletteController *palette = shell.mountedPalette())
            palette->onTrayPromptContent(content);
    });
}

} // namespace

/// Member order is teardown order reversed: the shell and container go before the window and
/// the engine, which may still report while they shut down.
struct QuillonApplication::Parts
{
    Parts(channels::MessengerEndpoint &hostChannels, const HostServices &hostServices,
          const EnvironmentAdjustment &adjustEnvironment)
        : container(environmentFor(hostChannels, hostServices, adjustEnvironment, window))
        , shell(container, window, desktopServices(container, shellHandle))
    {
    }

    static AppEnvironment environmentFor(channels::MessengerEndpoint &hostChannels, const HostServices &hostServices,
                                         const EnvironmentAdjustment &adjustEnvironment, QWindow &window)
    {
        AppEnvironment environment = AppEnvironment::forCurrentUser(&hostChannels);
        environment.hotKeys = hostServices.hotKeys;
        environment.browserDesktop = std::make_shared<QtBrowserDesktop>(&window);
        // Runs last, so an adjustment can override the host's services set above as well as the
        // user's defaults.
        if (adjustEnvironment)
            adjustEnvironment(environment);
        return environment;
    }

    ErrorReporter errors; // starts the launch clock
    QQmlEngine engine;
    MainWindow window;
    AppContainer container;
    // Null until the QuillonApplication constructor sets it. The tray callbacks refer to this very
    // member, so Parts must not move.
    AppShell *shellHandle = nullptr;
    AppShell shell;
    // Declared last and so destroyed first: the root item goes while the engine, window and shell
    // still exist.
    std::unique_ptr<Running> running;
};

QuillonApplication::QuillonApplication(channels::MessengerEndpoint &hostChannels, const HostServices &hostServices,
                                       const EnvironmentAdjustment &adjustEnvironment)
{
    QGuiApplication::setApplicationName(QStringLiteral("Quillon"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillon"));
    QGuiApplication::setFont(QFont(QStringLiteral("Inter")));
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    m = std::make_unique<Parts>(hostChannels, hostServices, adjustEnvironment);
    m->window.setCompositing(hostServices.compositing);
    // The engine keeps printing what it reports; we only add the telemetry record.
    QObject::connect(&m->engine, &QQmlEngine::warnings, [errors = &m->errors](const QList<QQmlError> &warnings) {
        // One record for each warning: a list of three gives three reports.
        for (qsizetype i = 0; i < warnings.size(); ++i)
            errors->reportFrameworkError(QStringLiteral("QQmlError"));
    });
    m->window.showCentred();
    m->errors.setSink(&m->container.telemetry());
    setDetachedTaskFailureHandler([errors = &m->errors](std::exception_ptr error) { errors->reportUncaught(error); });
    m->shellHandle = &m->shell;
    connectTray(m->shell);

    // The root item starts out null; startUp() fills it in.
    m->running = std::make_unique<Running>(Running{m->errors, m->engine, m->window, m->container, m->shell, nullptr});
    // Started last, since the coroutine may run some way before this call returns and needs the
    // sink, the failure handler and the shell pointer in place.
    startDetached(startUp(*m->running));
}

QuillonApplication::~QuillonApplication()
{
    // Both must be undone here, before the members are destroyed: the handler is global and points
    // to the reporter, and the reporter outlives the container that owns the telemetry sink.
    setDetachedTaskFailureHandler({});
    m->errors.setSink(nullptr);
}

AppShell &QuillonApplication::shell()
{
    return m->shell;
}

AppContainer &QuillonApplication::container()
{
    return m->container;
}

QQuickWindow &QuillonApplication::window()
{
    return m->window;
}

void QuillonApplication::showPalette()
{
    m->shell.showFromTray();
}

void QuillonApplication::quit()
{
    m->shell.quitFromTray();
}

} // namespace quillon
