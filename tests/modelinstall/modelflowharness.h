#pragma once

// The real app root in the real main window (offscreen) over a container whose model catalogue
// names the tiny generated model, downloaded from a server of the test's own. Made again on the
// same folders, it is the program started again.

#include "approot.h"
#include "fakehost.h"
#include "quickitems.h"
#include "scriptedpicker.h"
#include "tinycatalog.h"

#include "core/models/modelinstallcontroller.h"
#include "core/preferences/preferencesservice.h"
#include "presentation/mainwindow.h"
#include "presentation/models/modelscreens.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/root/approotstate.h"
#include "presentation/root/qmlexposure.h"
#include "presentation/startup/appshell.h"
#include "presentation/startup/desktopservices.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillon::test {

class ModelFlowHarness
{
public:
    /// base holds the data folder and the preferences, kept across restarts.
    ModelFlowHarness(const QString &base, const QByteArray &catalog, const QString &trustedCertificates,
                     std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>())
        : filePicker(std::move(picker))
    {
        AppEnvironment environment;
        environment.dataDirectory = base + QStringLiteral("/data");
        environment.preferences = std::make_shared<PreferencesService>(base + QStringLiteral("/preferences.ini"));
        environment.hostChannels = &host.appSide();
        environment.filePicker = filePicker;
        environment.modelCatalogDocument = catalog;
        environment.trustedCertificatesFile = trustedCertificates;
        container = std::make_unique<AppContainer>(std::move(environment));
    }

    [[nodiscard]] QString modelsDirectory() const { return container->modelsDirectory(); }
    [[nodiscard]] PreferencesService &preferences() { return *container->preferences(); }
    [[nodiscard]] ModelScreens &models() { return container->modelScreens(); }
    [[nodiscard]] ModelInstallController &installer() { return container->modelInstallController(); }
    [[nodiscard]] AppRootState &root() { return container->appRootState(); }

    /// Start-up's model check, as the returning user's start-up runs it.
    [[nodiscard]] QCoro::Task<std::optional<RecoveryState>> resolveModel()
    {
        return InstalledModelResolution(*container).resolve();
    }

    /// The app root, drawn.
    [[nodiscard]] bool show()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        shell = std::make_unique<AppShell>(*container, window, StartupServices{});
        exposeToQml(engine, *container, *shell);
        return test::showAppRoot(engine, window, appRoot);
    }

    /// The drawn item of that name that is visible, or null.
    [[nodiscard]] QQuickItem *visibleItem(const QString &name) const { return test::visibleItem(appRoot.get(), name); }

    /// Clicks the middle of the visible item of that name; false when there is none.
    [[nodiscard]] bool click(const QString &name)
    {
        QQuickItem *item = waitForClickable(appRoot.get(), name);
        if (item)
            test::click(item);
        return item != nullptr;
    }

    /// The visible text item of that name's text; empty when none is shown.
    [[nodiscard]] QString textOf(const QString &name) const { return visibleText(appRoot.get(), name); }

    // Declared so that the views go before the container they show.
    FakeHost host;
    std::shared_ptr<ScriptedPicker> filePicker;
    std::unique_ptr<AppContainer> container;
    MainWindow window;
    std::unique_ptr<AppShell> shell;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> appRoot;
};

} // namespace quillon::test
