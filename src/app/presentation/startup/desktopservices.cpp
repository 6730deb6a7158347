/*
 * Connects the start-up interfaces to the services that do the work. The classes mostly forward to
 * references they do not own, so those services must outlive them. Where the service call is
 * synchronous, a bare co_return turns the method into the coroutine its interface asks for.
 */
#include "presentation/startup/desktopservices.h"

#include "core/models/modelinstallcontroller.h"
#include "core/models/startupmodelresolution.h"

#include "core/errors/appexception.h"
#include "core/services/launchatstartup.h"
#include "core/shortcuts/shortcutservice.h"
#include "presentation/providers/appcontainer.h"

#include <QDebug>

namespace quillon {

QCoro::Task<std::optional<RecoveryState>> InstalledModelResolution::resolve()
{
    AppContainer &container = m_container;
    // The reclaim step is handed over as a callable, and it reads the catalog through a second
    // one, so neither runs unless it is called. A catalog that failed to load is thrown as its
    // error, since the reader can only return a catalog.
    ModelReclaim reclaim = [&container]() -> QCoro::Task<bool> {
        CatalogReader catalog = [&container]() -> QCoro::Task<ModelCatalog> {
            const Result<ModelCatalog> &loaded = container.modelCatalog();
            if (loaded.isFailure())
                throw loaded.error();
            co_return loaded.value();
        };
        co_return co_await tryReclaimModelFromDisk(std::move(catalog), container.modelInstallController());
    };
    co_return co_await resolveStartupModel(container.modelLoader(), std::move(reclaim));
}

QCoro::Task<void> HostLaunchAtLogin::enable()
{
    // Swallowed here because AppShell::prepare() awaits this without a catch of its own.
    try {
        co_await m_launchAtStartup.enable();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Launch at startup failed (non-fatal): ") + describeError(std::current_exception());
    }
}

QCoro::Task<void> ShortcutHotkeys::load()
{
    m_shortcuts.load();
    co_return;
}

QCoro::Task<void> ShortcutHotkeys::registerAll(QList<HotkeyHandler> handlers)
{
    ShortcutService::Handlers table;
    // The table holds one handler per action, so if an action is listed twice the later handler
    // wins.
    for (HotkeyHandler &handler : handlers)
        table[handler.action] = std::move(handler.run);
    co_await m_shortcuts.registerAll(std::move(table));
}

TrayMenuIcon::TrayMenuIcon(AppContainer &container, TrayCallbacks callbacks)
    : m_tray(container.database(), container.shortcutService(), container.textInsertion(), container.clipboard(),
             std::move(callbacks), container.feedbackService() != nullptr)
{
}

QCoro::Task<void> TrayMenuIcon::initialise()
{
    m_tray.init();
    co_return;
}

void TrayMenuIcon::setUserEmail(const std::optional<QString> &email)
{
    m_tray.updateUserEmail(email);
}

void TrayMenuIcon::setContextOverlayEnabled(bool enabled)
{
    m_tray.updateContextOverlayEnabled(enabled);
}

} // namespace quillon
