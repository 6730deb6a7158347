/*
 * Runs one showing of the guide and the enhancement dialog over it. The screen controller walks a
 * fixed list of pages by index, moved by the user's "next" or by the sign-in and model steps when
 * they succeed. The dialog follows the notifier's enhance text: setting it opens a dialog,
 * clearing it closes that dialog. The dialog's handlers therefore only write to the notifier, and
 * its signals do the rest. Every controller made here for QML is owned by the object passed in as
 * owner.
 */
#include "presentation/onboarding/onboardingscreens.h"

#include "core/auth/authnotifier.h"
#include "core/errors/detachedtask.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/launchatstartupnotifier.h"
#include "presentation/auth/authscreencontroller.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/enhancement/enhancementmodals.h"
#include "presentation/models/modelscreens.h"
#include "presentation/onboarding/onboardingnotifier.h"
#include "presentation/onboarding/onboardingsteps.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/shortcuts/shortcutcontroller.h"
#include "presentation/toast/toast.h"

#include <QWindow>

namespace quillon {

namespace {

const QString welcomePage = QStringLiteral("welcome");
const QString keybindingsPage = QStringLiteral("keybindings");
const QString featuresPage = QStringLiteral("features");
const QString authPage = QStringLiteral("auth");
const QString permissionsPage = QStringLiteral("permissions");
const QString modelPage = QStringLiteral("model");
const QString telemetryConsentPage = QStringLiteral("telemetryConsent");
const QString tryItPage = QStringLiteral("tryIt");

} // namespace

// The page list is built from m_services, not from the parameter, which has been moved from by
// then. This relies on m_services being declared before m_pages.
OnboardingScreenController::OnboardingScreenController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_pages(pagesFor(m_services.container.environment().endpoints.hasAccountService()))
{
    AppContainer &container = m_services.container;
    if (m_pages.contains(authPage)) {
        m_auth = std::make_unique<AuthScreenController>(container.authNotifier());
        // A sign-in that ends authenticated is the page's only way on, even one the user let go
        // of with "Cancel" that completed in the background.
        connect(m_auth.get(), &AuthScreenController::signedIn, this, [this] {
            // A sign-in that completes while another page shows must not push the guide on by one.
            if (currentPage() == authPage)
                next();
        });
    }
    connect(&container.launchAtStartupNotifier(), &LaunchAtStartupNotifier::enabledChanged, this,
            &OnboardingScreenController::launchAtStartupChanged);
    connect(&container.shortcutController(), &ShortcutController::stateChanged, this,
            &OnboardingScreenController::enhanceCombinationChanged);
}

// Defined here, where AuthScreenController is a complete type; the header only forward-declares
// it, and unique_ptr needs the full type to delete it.
OnboardingScreenController::~OnboardingScreenController() = default;

// With an account service there are eight pages, otherwise six, so an index alone does not
// identify a page: "permissions" is 4 in the first list and 3 in the second. Code that cares which
// page shows compares names.
QStringList OnboardingScreenController::pagesFor(bool hasAccountService)
{
    if (hasAccountService)
        return {welcomePage, keybindingsPage, featuresPage, authPage, permissionsPage, modelPage, telemetryConsentPage, tryItPage};
    return {welcomePage, keybindingsPage, featuresPage, permissionsPage, modelPage, tryItPage};
}

// The sign-in, permissions, model and consent pages offer no "Skip".
bool OnboardingScreenController::isSkipShown() const
{
    const QString page = currentPage();
    return page == welcomePage || page == keybindingsPage || page == featuresPage || page == tryItPage;
}

QObject *OnboardingScreenController::auth() const
{
    return m_auth.get();
}

QObject *OnboardingScreenController::shortcuts() const
{
    return &m_services.container.shortcutController();
}

QObject *OnboardingScreenController::toast() const
{
    return &m_services.container.toast();
}

bool OnboardingScreenController::isLaunchAtStartup() const
{
    return m_services.container.launchAtStartupNotifier().isEnabled();
}

QString OnboardingScreenController::enhanceCombination() const
{
    return m_services.container.shortcutController().bindingFor(ShortcutAction::enhanceText).displayString();
}

void OnboardingScreenController::next()
{
    // With six pages the last index is 5, and 5 + 1 >= 6 stops here, so currentPage never runs
    // past the list.
    if (m_index + 1 >= m_pages.size())
        return;
    ++m_index;
    Q_EMIT currentIndexChanged();
}

void OnboardingScreenController::finish()
{
    Q_EMIT finished();
}

void OnboardingScreenController::toggleLaunchAtStartup()
{
    startDetached(m_services.container.launchAtStartupNotifier().toggle());
}

void OnboardingScreenController::continueWithTelemetryConsent(bool granted)
{
    // Without preferences the choice is not stored, but the guide still moves on.
    if (PreferencesService *preferences = m_services.container.preferences())
        preferences->setTelemetryConsentGranted(granted);
    next();
}

PermissionsStepController *OnboardingScreenController::createPermissionsStep(QObject *owner)
{
    return new PermissionsStepController(m_services.container.textInsertion(), m_services.setAlwaysOnTop, owner);
}

ModelStepController *OnboardingScreenController::createModelStep(QObject *owner)
{
    auto *step = new ModelStepController(m_services.container.modelInstallController(),
                                         m_services.container.modelScreens(), owner);
    // The step sends advance from a posted timer or at the end of a coroutine, so it can arrive
    // after the page has changed; without the name check it would skip a page.
    connect(step, &ModelStepController::advance, this, [this] {
        if (currentPage() == modelPage)
            next();
    });
    return step;
}

TryItStepController *OnboardingScreenController::createTryItStep(QObject *owner)
{
    return new TryItStepController(m_services.container.onboardingNotifier(), owner);
}

OnboardingScreens::OnboardingScreens(AppContainer &container, QWindow *window, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_onboarding(container.onboardingNotifier())
    , m_window(window)
{
    connect(&m_onboarding, &OnboardingNotifier::enhanceTextChanged, this, &OnboardingScreens::followEnhanceText);
}

OnboardingScreens::~OnboardingScreens() = default;

EnhancementModalController *OnboardingScreens::enhancement() const
{
    return m_enhancement;
}

OnboardingScreenController *OnboardingScreens::createScreen(QObject *owner)
{
    // The callback captures this and is handed on to the permissions step, so this object must
    // outlive the screens it makes.
    return new OnboardingScreenController({m_container, [this](bool onTop) { setAlwaysOnTop(onTop); }}, owner);
}

void OnboardingScreens::setAlwaysOnTop(bool onTop)
{
    // The window is held by a QPointer, so once it is destroyed the request does nothing.
    if (m_window)
        m_window->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

// Each change of the enhance text first retires the open dialog, then opens a new one if there is
// a text. Going from one text to another therefore emits enhancementChanged twice, with no dialog
// in between.
void OnboardingScreens::followEnhanceText()
{
    const std::optional<QString> &text = m_onboarding.enhanceText();
    if (m_enhancement) {
        // The view's own button may be what called; the controller goes once that call returns.
        m_enhancement->markClosed();
        m_enhancement->deleteLater();
        m_enhancement = nullptr;
        // The view goes with it; a new text gets a view of its own.
        Q_EMIT enhancementChanged();
    }
    if (text) {
        EnhancementModalController::Handlers handlers;
        // Clearing the text signals straight back into followEnhanceText, which is what removes
        // the dialog.
        handlers.close = [this] { m_onboarding.setEnhanceText(std::nullopt); };
        const auto keep = [this](const QString &enhanced) {
            // The result goes first: an open try-it page takes it at once, and only then does
            // clearing the text retire the dialog. With no such page the result waits in the
            // notifier until one is made.
            m_onboarding.setEnhancedResult(enhanced);
            m_onboarding.setEnhanceText(std::nullopt);
        };
        handlers.accept = keep;
        // During the guide, saving to the library does the same as accepting: the text returns to
        // the try-it page.
        handlers.saveToLibrary = keep;
        m_enhancement = m_container.enhancementModals().open(*text, std::move(handlers), this);
        Q_EMIT enhancementChanged();
    }
}

} // namespace quillon
