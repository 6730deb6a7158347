#include "textinsertionplugin.h"

#include "insertionkeys.h"
#include "platform/accessibilitytrust.h"
#include "platform/accessibletext.h"
#include "platform/selections.h"
#include "platform/synthetickeys.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDebug>

namespace quillon::host {

using channels::EncodableValue;
using channels::MethodCall;
using channels::MethodReply;

TextInsertionPlugin::TextInsertionPlugin(Desktop desktop, qint64 ownPid, Waits waits)
    : m_desktop(desktop)
    , m_ownPid(ownPid)
    , m_waits(waits)
{
}

TextInsertionPlugin::TextInsertionPlugin(Desktop desktop, qint64 ownPid)
    : TextInsertionPlugin(desktop, ownPid, Waits{})
{
}

void TextInsertionPlugin::handle(const MethodCall &call, MethodReply reply)
{
    const QString &method = call.method;
    if (method == QLatin1String("checkAccessibility")) {
        reply.success(m_desktop.accessibility.isTrusted());
    } else if (method == QLatin1String("requestAccessibility")) {
        m_desktop.accessibility.requestTrust();
        reply.success();
    } else if (method == QLatin1String("savePreviousApp")) {
        savePreviousApp();
        reply.success();
    } else if (method == QLatin1String("activatePreviousApp")) {
        activatePreviousApp(std::move(reply));
    } else if (method == QLatin1String("simulatePaste")) {
        simulatePaste(std::move(reply));
    } else if (method == QLatin1String("simulateCopy")) {
        simulateCopy(std::move(reply));
    } else if (method == QLatin1String("getSelectedTextFromTerminal")) {
        reply.success(selectedTextFromTerminal());
    } else {
        reply.notImplemented();
    }
}

void TextInsertionPlugin::savePreviousApp()
{
    // X11 names one active window; when it is our own (the palette is already up), the window
    // remembered before stays the one to return to.
    const std::optional<WindowInfo> active = m_desktop.windows.activeWindow();
    if (active && !isOwnWindow(*active))
        m_previousApp = active;
}

QCoro::Task<void> TextInsertionPlugin::activatePreviousApp(MethodReply reply)
{
    if (!m_previousApp || !m_desktop.windows.requestActivation(m_previousApp->id)) {
        reply.success(false);
        co_return;
    }
    // The window manager acts on its own time; the answer is whether the window got to the front.
    const quint32 target = m_previousApp->id;
    const QDeadlineTimer deadline(m_waits.activation);
    while (true) {
        const std::optional<WindowInfo> active = m_desktop.windows.activeWindow();
        if (active && active->id == target) {
            reply.success(true);
            co_return;
        }
        if (deadline.hasExpired())
            break;
        co_await QCoro::sleepFor(m_waits.poll);
    }
    reply.success(false);
}

QCoro::Task<void> TextInsertionPlugin::simulatePaste(MethodReply reply)
{
    co_await waitForReleasedModifiers();
    reply.success(pasteClipboard(m_previousApp.value_or(WindowInfo{}), m_desktop.selections, m_desktop.keys));
}

QCoro::Task<void> TextInsertionPlugin::simulateCopy(MethodReply reply)
{
    const InsertionKeys keys = insertionKeysFor(m_previousApp.value_or(WindowInfo{}));
    if (!keys.copy) {
        reply.success(false);
        co_return;
    }
    co_await waitForReleasedModifiers();
    reply.success(m_desktop.keys.post(*keys.copy));
}

EncodableValue TextInsertionPlugin::selectedTextFromTerminal()
{
    if (!m_previousApp)
        return {};
    if (m_previousApp->pid) {
        const std::optional<QString> selected = m_desktop.accessibleText.focusedSelection(*m_previousApp->pid);
        if (selected && !selected->isEmpty())
            return *selected;
    }
    // Terminals rarely expose their text; their selection is PRIMARY, since selecting with the
    // mouse is how terminals copy.
    if (!isTerminal(*m_previousApp))
        return {};
    const QString text = m_desktop.selections.primaryText();
    return text.isEmpty() ? EncodableValue() : EncodableValue(text);
}

QCoro::Task<void> TextInsertionPlugin::waitForReleasedModifiers()
{
    // The user often still holds the hot-key's Ctrl or Shift: Ctrl+C would arrive as
    // Ctrl+Shift+C, which editors ignore. Past the bound, the keys go out anyway.
    const QDeadlineTimer deadline(m_waits.modifierRelease);
    while (m_desktop.keys.modifiersHeld()) {
        if (deadline.hasExpired()) {
            qDebug() << "Modifiers still held; posting the keys anyway";
            co_return;
        }
        co_await QCoro::sleepFor(m_waits.poll);
    }
}

bool TextInsertionPlugin::isOwnWindow(const WindowInfo &window) const
{
    return window.pid == m_ownPid;
}

} // namespace quillon::host
