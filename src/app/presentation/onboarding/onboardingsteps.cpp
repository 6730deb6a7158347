#include "presentation/onboarding/onboardingsteps.h"

#include "core/models/modelinstallcontroller.h"
#include "core/services/textinsertionservice.h"
#include "presentation/models/modelscreens.h"
#include "presentation/onboarding/onboardingnotifier.h"

#include "core/errors/detachedtask.h"

namespace quillon {

PermissionsStepController::PermissionsStepController(TextInsertionService &textInsertion,
                                                     std::function<void(bool)> setAlwaysOnTop, QObject *parent)
    : QObject(parent)
    , m_textInsertion(textInsertion)
    , m_setAlwaysOnTop(std::move(setAlwaysOnTop))
{
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, [this] { startDetached(check()); });
    startDetached(check());
}

QCoro::Task<void> PermissionsStepController::check()
{
    QPointer<PermissionsStepController> self(this);
    // The service logs a channel error and answers false: the page stays as it was.
    const bool granted = co_await m_textInsertion.checkAccessibility();
    if (!self || !granted || m_granted)
        co_return;
    m_poll.stop();
    m_setAlwaysOnTop(true);
    m_granted = true;
    Q_EMIT changed();
}

void PermissionsStepController::grant()
{
    startDetached(request());
}

QCoro::Task<void> PermissionsStepController::request()
{
    QPointer<PermissionsStepController> self(this);
    // Out of the way of the desktop's settings, should the user go there.
    m_setAlwaysOnTop(false);
    co_await m_textInsertion.requestAccessibility();
    if (!self)
        co_return;
    const bool changedNow = !m_requested;
    m_requested = true;
    m_poll.start();
    if (changedNow)
        Q_EMIT changed();
}

ModelStepController::ModelStepController(ModelInstallController &controller, ModelScreens &screens, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_screens(screens)
{
    connect(&m_controller, &ModelInstallController::stateChanged, this, &ModelStepController::look);
    connect(&m_screens, &ModelScreens::changed, this, &ModelStepController::look);
    // After the frame that shows the page.
    QTimer::singleShot(0, this, &ModelStepController::look);
}

void ModelStepController::look()
{
    if (m_advanced)
        return;
    if (m_screens.isCheckingOwnFile())
        m_ownFileChosenHere = true;
    if (std::holds_alternative<install::Installed>(m_controller.state())) {
        // A file of the user's own is named as loaded: moving on at once would leave them
        // wondering whether it was taken. They go on with "Continue".
        if (m_ownFileChosenHere && !m_screens.ownFileName().isEmpty()) {
            if (m_loadedFileName != m_screens.ownFileName()) {
                m_loadedFileName = m_screens.ownFileName();
                Q_EMIT loadedFileNameChanged();
            }
            return;
        }
        m_advanced = true;
        QTimer::singleShot(0, this, &ModelStepController::advance);
        return;
    }
    if (!m_adoptionTried && m_screens.catalog().hasValue()) {
        m_adoptionTried = true;
        startDetached(adopt());
    }
}

void ModelStepController::proceed()
{
    if (m_advanced || m_loadedFileName.isEmpty())
        return;
    m_advanced = true;
    Q_EMIT advance();
}

QCoro::Task<void> ModelStepController::adopt()
{
    QPointer<ModelStepController> self(this);
    const bool adopted = (co_await m_controller.tryAutoAdopt(m_screens.catalog().value())).has_value();
    if (!self || m_advanced)
        co_return;
    // A model already in use (a replay, a file of the user's own) needs no new one either;
    // the picker offers no other way on.
    if (adopted || m_screens.hasInstalledModel()) {
        m_advanced = true;
        Q_EMIT advance();
    }
}

TryItStepController::TryItStepController(OnboardingNotifier &onboarding, QObject *parent)
    : QObject(parent)
    , m_onboarding(onboarding)
{
    connect(&m_onboarding, &OnboardingNotifier::enhancedResultChanged, this, &TryItStepController::takeEnhancedResult);
    // After the first frame, so the hot-key enhances what the field shows.
    QTimer::singleShot(0, this, [this] {
        m_onboarding.setPendingEnhanceText(m_text);
        takeEnhancedResult();
    });
}

void TryItStepController::edit(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_onboarding.setPendingEnhanceText(text);
}

void TryItStepController::takeEnhancedResult()
{
    const std::optional<QString> &result = m_onboarding.enhancedResult();
    if (!result || result->isEmpty())
        return;
    m_text = *result;
    Q_EMIT textReplaced(m_text);
    m_onboarding.setPendingEnhanceText(m_text);
    m_onboarding.setEnhancedResult(std::nullopt);
}

} // namespace quillon
