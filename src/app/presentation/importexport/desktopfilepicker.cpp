/*
 * Asks the desktop portal first and turns to the fallback picker only when the portal could not
 * ask. Both picks follow the same path and answer with a path or nothing.
 */
#include "presentation/importexport/desktopfilepicker.h"

#include "presentation/importexport/portalfilechooser.h"

namespace quillon {

namespace {

// Reached once unavailable is ruled out, so an empty result here means the user chose nothing.
[[nodiscard]] std::optional<QString> chosenPath(const PortalFileChooser::Answer &answer)
{
    if (answer.status == PortalFileChooser::Answer::Status::chosen)
        return answer.path;
    return std::nullopt;
}

} // namespace

DesktopFilePicker::DesktopFilePicker(std::shared_ptr<FilePicker> fallback)
    : m_fallback(std::move(fallback))
{
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickSaveFile(QString title, QString extension, QString suggestedName)
{
    const PortalFileChooser::Answer answer = co_await PortalFileChooser::saveFile(title, extension, suggestedName);
    // A cancelled dialog does not come this way; otherwise the user would be asked a second time.
    if (answer.status == PortalFileChooser::Answer::Status::unavailable)
        co_return co_await m_fallback->pickSaveFile(title, extension, suggestedName);
    co_return chosenPath(answer);
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickOpenFile(QString title, QStringList extensions)
{
    const PortalFileChooser::Answer answer = co_await PortalFileChooser::openFile(title, extensions);
    if (answer.status == PortalFileChooser::Answer::Status::unavailable)
        co_return co_await m_fallback->pickOpenFile(title, extensions);
    co_return chosenPath(answer);
}

} // namespace quillon
