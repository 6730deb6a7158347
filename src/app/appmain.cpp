#include "appmain.h"

#include "core/errors/errorreporter.h"
#include "core/telemetry/telemetrysink.h"
#include "presentation/mainwindow.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/root/qmlexposure.h"
#include "presentation/startup/appshell.h"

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
    item->setParentItem(window.contentItem());
    component.completeCreate();
    return std::unique_ptr<QQuickItem>(item);
}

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
    QObject::connect(&app.window, &QQuickWindow::frameSwapped, &app.shell, [&app] {
        app.container.telemetry().track(StartupTimingRecorded(app.errors.elapsedMsSinceLaunch()));
        app.shell.afterFirstFrame();
    }, Qt::SingleShotConnection);
    app.window.update();
}

} // namespace

int runQuillon(channels::MessengerEndpoint &hostChannels, StartupServices services)
{
    ErrorReporter errors; // starts the launch clock

    QGuiApplication::setApplicationName(QStringLiteral("Quillon"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillon"));
    QGuiApplication::setFont(QFont(QStringLiteral("Inter")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlEngine engine;
    // The engine keeps printing what it reports; we only add the telemetry record.
    QObject::connect(&engine, &QQmlEngine::warnings, [&errors](const QList<QQmlError> &warnings) {
        for (qsizetype i = 0; i < warnings.size(); ++i)
            errors.reportFrameworkError(QStringLiteral("QQmlError"));
    });

    if (services.launchAtLogin)
        services.launchAtLogin->setUp(QCoreApplication::applicationFilePath());

    MainWindow window;
    window.showCentred();

    AppContainer container(AppEnvironment::forCurrentUser(&hostChannels));
    errors.setSink(&container.telemetry());
    AppShell shell(container, window, std::move(services));

    Running app{errors, engine, window, container, shell, nullptr};
    startUp(app);

    const int status = QGuiApplication::exec();
    // The container goes before the engine, which may still report while it shuts down.
    errors.setSink(nullptr);
    return status;
}

} // namespace quillon
