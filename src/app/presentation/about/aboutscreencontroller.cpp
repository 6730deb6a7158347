/*
 * Supplies the about screen's version and platform texts and forwards its buttons to callbacks
 * given at construction. The website link is the exception: it is opened here, through the
 * desktop's URL handler.
 */
#include "presentation/about/aboutscreencontroller.h"

#include "core/updates/appversion.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace quillon {

namespace {

void run(const std::function<void()> &action)
{
    // Calling an empty std::function throws std::bad_function_call, so a missing action is skipped
    // instead.
    if (action)
        action();
}

} // namespace

AboutScreenController::AboutScreenController(QUrl website, Actions actions, QObject *parent)
    : QObject(parent)
    , m_website(std::move(website))
    , m_actions(std::move(actions))
{
}

QString AboutScreenController::version()
{
    return appVersion;
}

QString AboutScreenController::platform()
{
    // The program runs on X11 (XWayland included, which is X11 to it); the platform plug-in
    // says which session it really got.
    const QString session = QGuiApplication::platformName() == QLatin1String("wayland") ? QStringLiteral("Wayland")
                                                                                          : QStringLiteral("X11");
    return QStringLiteral("Linux (%1)").arg(session);
}

void AboutScreenController::close()
{
    // Unlike the update check and feedback, closing has no property telling the page whether its
    // action is set.
    run(m_actions.close);
}

void AboutScreenController::checkForUpdates()
{
    run(m_actions.checkForUpdates);
}

void AboutScreenController::sendFeedback()
{
    run(m_actions.sendFeedback);
}

void AboutScreenController::openWebsite()
{
    if (hasWebsite())
        QDesktopServices::openUrl(m_website);
}

} // namespace quillon
