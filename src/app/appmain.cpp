#include "appmain.h"

#include "core/errors/errorreporter.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/launchatstartup.h"
#include "core/telemetry/telemetrysink.h"
#include "core/theme/theme.h"
#include "presentation/dialogs/dialogs.h"
#include "presentation/mainwindow.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/providers/promptlibrarystate.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>

// Generated with the QML module: registers its C++ types (QML_ELEMENT).
void qml_register_types_Quillon();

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

// Launch at login is a desktop setting that the user may have changed behind our back; the
// stored wish puts it back. A desktop that refuses must not keep Quillon from starting.
QCoro::Task<void> reassertLaunchAtStartup(LaunchAtStartup &launchAtStartup)
{
    try {
        co_await launchAtStartup.enable();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Launch at startup failed (non-fatal): ") + describeError(std::current_exception());
    }
}

} // namespace

int runQuillon(channels::MessengerEndpoint &hostChannels, const HostServices &hostServices)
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

    MainWindow window;
    window.showCentred();

    AppEnvironment environment = AppEnvironment::forCurrentUser(&hostChannels);
    environment.hotKeys = hostServices.hotKeys;
    AppContainer container(std::move(environment));
    errors.setSink(&container.telemetry());
    // Qt 6.4 does not register a backing library's types on import by itself.
    qml_register_types_Quillon();
    // A false wish does not disable it here: only the user's own switch does.
    if (container.preferences() && container.preferences()->isLaunchAtStartupEnabled())
        [[maybe_unused]] const QCoro::Task<void> reasserting = reassertLaunchAtStartup(container.launchAtStartup());
    qmlRegisterSingletonInstance("Quillon", 1, 0, "Theme", &container.theme());
    registerDialogTypes(container);

    // Opens the prompt store and starts the library's streams.
    [[maybe_unused]] PromptLibraryState &library = container.library();

    const std::unique_ptr<QQuickItem> appRoot = createAppRoot(engine, window);
    container.telemetry().track(AppLaunched());

    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        container.telemetry().track(StartupTimingRecorded(errors.elapsedMsSinceLaunch()));
    }, Qt::SingleShotConnection);

    const int status = QGuiApplication::exec();
    // The container goes before the engine, which may still report while it shuts down.
    errors.setSink(nullptr);
    return status;
}

} // namespace quillon
