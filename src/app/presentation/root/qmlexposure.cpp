/*
 * Makes the application's C++ objects and types usable from QML under the Quillon 1.0 import. The
 * work has two halves: type registration, done once for the process, and dynamic properties, set
 * on each engine passed in. A singleton's name joins the two, because its factory looks up the
 * engine property of the same name. The properties therefore have to be set before that engine
 * loads QML that uses the singletons.
 */
#include "presentation/root/qmlexposure.h"

#include "core/theme/theme.h"
#include "presentation/about/aboutscreencontroller.h"
#include "presentation/settings/settingsscreencontroller.h"
#include "presentation/dialogs/dialogs.h"
#include "presentation/models/modelscreens.h"
#include "presentation/models/recoveryscreencontroller.h"
#include "presentation/onboarding/onboardingscreens.h"
#include "presentation/onboarding/onboardingsteps.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/root/approotstate.h"
#include "presentation/root/iconprovider.h"
#include "presentation/root/libraryfilestate.h"
#include "presentation/startup/appshell.h"
#include "presentation/toast/toast.h"
#include "presentation/updates/updateavailablenotifier.h"

#include <QQmlEngine>

#include <mutex>

// Generated with the QML module: registers its C++ types (QML_ELEMENT). Qt 6.4 does not run it
// for a module that lives in its backing library.
void qml_register_types_Quillon();

namespace quillon {

namespace {

// The objects live in C++ for the whole run; each engine keeps pointers to its own.
template<typename T>
void registerSingleton(const char *name)
{
    // The factory runs when an engine first needs the singleton, not at registration, so the
    // property may be set later. The lambda keeps the bare name pointer, which therefore has to
    // stay valid for the whole run; the string literals passed below do.
    qmlRegisterSingletonType<T>("Quillon", 1, 0, name, [name](QQmlEngine *engine, QJSEngine *) -> QObject * {
        auto *object = engine->property(name).template value<QObject *>();
        // Without C++ ownership the engine could delete an object that the container or shell
        // still uses. A property that was not set gives a null singleton.
        if (object)
            QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    });
}

} // namespace

void exposeToQml(QQmlEngine &engine, AppContainer &container, AppShell &shell)
{
    static std::once_flag registered;
    // QML type registrations are shared by all engines in the process, so a second engine skips
    // this block and gets only its own properties below.
    std::call_once(registered, [] {
        qml_register_types_Quillon();
        registerSingleton<Theme>("Theme");
        registerSingleton<Toast>("Toast");
        registerSingleton<PaletteController>("CommandPalette");
        registerSingleton<AppRootState>("AppRoot");
        registerSingleton<AppShell>("Shell");
        registerSingleton<LibraryFileState>("LibraryFile");
        registerSingleton<UpdateAvailableNotifier>("Updates");
        registerSingleton<ModelScreens>("Models");
        registerSingleton<OnboardingScreens>("Onboarding");
        // The text is the error QML reports when a document tries to create one of these types.
        // Registering them still lets QML name the types and use their enums.
        const QString madeByOnboarding = QStringLiteral("Made by the Onboarding singleton");
        qmlRegisterUncreatableType<OnboardingScreenController>("Quillon", 1, 0, "OnboardingScreenController", madeByOnboarding);
        qmlRegisterUncreatableType<PermissionsStepController>("Quillon", 1, 0, "PermissionsStepController", madeByOnboarding);
        qmlRegisterUncreatableType<ModelStepController>("Quillon", 1, 0, "ModelStepController", madeByOnboarding);
        qmlRegisterUncreatableType<TryItStepController>("Quillon", 1, 0, "TryItStepController", madeByOnboarding);
        qmlRegisterUncreatableType<RecoveryScreenController>("Quillon", 1, 0, "RecoveryScreenController",
                                                             QStringLiteral("Made by the Models singleton"));
        qmlRegisterUncreatableType<SettingsScreenController>("Quillon", 1, 0, "SettingsScreenController",
                                                             QStringLiteral("Made by the palette"));
        qmlRegisterUncreatableType<AboutScreenController>("Quillon", 1, 0, "AboutScreenController",
                                                          QStringLiteral("Made by the palette"));
        qmlRegisterUncreatableType<PaletteRowModel>("Quillon", 1, 0, "PaletteRowModel",
                                                    QStringLiteral("The palette owns its rows"));
        registerDialogTypes();
    });
    // Each property name must match its registerSingleton name exactly: the factory for "Theme"
    // reads the property "Theme", and a misspelling on either side would leave that singleton
    // null.
    engine.setProperty("Theme", QVariant::fromValue<QObject *>(&container.theme()));
    engine.setProperty("Toast", QVariant::fromValue<QObject *>(&container.toast()));
    engine.setProperty("CommandPalette", QVariant::fromValue<QObject *>(&shell.palette()));
    engine.setProperty("AppRoot", QVariant::fromValue<QObject *>(&container.appRootState()));
    engine.setProperty("Shell", QVariant::fromValue<QObject *>(&shell));
    engine.setProperty("LibraryFile", QVariant::fromValue<QObject *>(&shell.libraryFile()));
    engine.setProperty("Updates", QVariant::fromValue<QObject *>(&container.updateAvailable()));
    engine.setProperty("Models", QVariant::fromValue<QObject *>(&container.modelScreens()));
    engine.setProperty("Onboarding", QVariant::fromValue<QObject *>(&shell.onboarding()));
    exposeDialogs(engine, DialogServices::fromContainer(container));
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
}

} // namespace quillon
