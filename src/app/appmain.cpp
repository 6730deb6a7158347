#include "appmain.h"

#include "core/errors/errorreporter.h"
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

} // namespace

int runQuillon(channels::MessengerEndpoint &hostChannels)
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

    AppContainer container(AppEnvironment::forCurrentUser(&hostChannels));
    errors.setSink(&container.telemetry());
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
