#include "textinsertionplugin.h"

#include "insertionkeys.h"
#include "platform/accessibilitytrust.h"
#include "platform/accessibletext.h"
#include "platform/processes.h"
#include "platform/selections.h"
#include "windowactivation.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDebug>
#include <QPointer>

namespace quillon::host {

using channels::EncodableValue;
using channels::MethodCall;
using channels::MethodReply;

namespace {

/// Waits, bounded, until the user has let go of every modifier; false when they still hold one.
QCoro::Task<bool> waitForReleasedModifiers(SyntheticKeys &keys, std::chrono::milliseconds within,
                                           std::chrono::milliseconds poll)
{
    // The user often still holds the hot-key's Ctrl or Shift, which would join any chord sent now.
    const QDeadlineTimer deadline(within);
    while (keys.modifiersHeld()) {
        if (deadline.hasExpired()) {
            qDebug() << "Modifiers still held after" << within.count() << "ms";
            co_return false;
        }
        co_await QCoro::sleepFor(poll);
    }
    co_return true;
}

} // namespace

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
        simulatePaste(call.arguments.value(QStringLiteral("replacing")).toString(), std::move(reply));
    } else if (method == QLatin1String("simulateCopy")) {
        simulateCopy(std::move(reply));
    } else if (method == QLatin1String("getSelectedTextFromTerminal")) {
        replySelectionWithoutKeys(std::move(reply));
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
    // The answer is whether the window got to the front.
    reply.success(co_await waitUntilActive(m_desktop.windows, m_previousApp->id, m_waits.activation, m_waits.poll));
}

QCoro::Task<void> TextInsertionPlugin::simulatePaste(QString replacing, MethodReply reply)
{
    // Past the wait the paste goes out anyway: with Shift added it pastes or does nothing, and
    // the text stays on the clipboard for the user.
    QPointer<TextInsertionPlugin> self(this);
    co_await waitForReleasedModifiers(m_desktop.keys, m_waits.modifierRelease, m_waits.poll);
    if (!self)
        co_return;
    const WindowInfo window = m_previousApp.value_or(WindowInfo{});
    const PasteOver over = stillSelects(window, replacing) ? PasteOver::selection : PasteOver::cursor;
    reply.success(co_await pasteClipboard(window, m_desktop.selections, m_desktop.keys, over));
}

QCoro::Task<void> TextInsertionPlugin::simulateCopy(MethodReply reply)
{
    const std::optional<KeyChord> copy = copyKeyOfPreviousApp();
    if (!copy) {
        reply.success(false);
        co_return;
    }
    // Ctrl+C with the hot-key's Shift still down is Ctrl+Shift+C: a browser's inspector, a
    // terminal's copy of something else. No copy is better than that.
    QPointer<TextInsertionPlugin> self(this);
    const bool released = co_await waitForReleasedModifiers(m_desktop.keys, m_waits.modifierRelease, m_waits.poll);
    if (!self)
        co_return;
    if (!released) {
        qDebug() << "Modifiers still held; no copy sent";
        reply.success(false);
        co_return;
    }
    reply.success(m_desktop.keys.post(*copy));
}

void TextInsertionPlugin::replySelectionWithoutKeys(MethodReply reply)
{
    if (!m_previousApp) {
        reply.success();
        return;
    }
    const WindowInfo window = *m_previousApp;
    auto accessibleSelection = std::make_shared<std::optional<QString>>();
    auto pending = std::make_shared<MethodReply>(std::move(reply));
    AccessibleText &accessibleText = m_desktop.accessibleText;
    accessibleText.queue(
        [&accessibleText, pid = window.pid, accessibleSelection] {
            if (pid)
                *accessibleSelection = accessibleText.focusedSelection(*pid);
        },
        this, [this, window, accessibleSelection, pending] { pending->success(selectionOf(window, *accessibleSelection)); });
}

EncodableValue TextInsertionPlugin::selectionOf(const WindowInfo &window, const std::optional<QString> &accessibleSelection)
{
    if (accessibleSelection && !accessibleSelection->isEmpty())
        return *accessibleSelection;
    // Applications without accessible text (terminals above all) announce a selection by taking
    // PRIMARY. Held by anyone else (an earlier selection in a browser, Quillon after pasting into
    // xterm), PRIMARY says nothing about this window.
    if (!m_desktop.selections.primaryOwnedBy(window.id))
        return {};
    const QString text = m_desktop.selections.primaryText();
    return text.isEmpty() ? EncodableValue() : EncodableValue(text);
}

bool TextInsertionPlugin::stillSelects(const WindowInfo &window, const QString &text)
{
    // It matters only where the paste key alone would not replace the selection. Those editors
    // (Emacs, gvim) tell their selection only through PRIMARY, which they keep once the user has
    // moved on, but rarely with the very text being replaced.
    if (text.isEmpty() || !insertionKeysFor(window).deleteSelection || !m_desktop.selections.primaryOwnedBy(window.id))
        return false;
    return m_desktop.selections.primaryText() == text;
}

std::optional<KeyChord> TextInsertionPlugin::copyKeyOfPreviousApp()
{
    if (!m_previousApp)
        return std::nullopt;
    const std::optional<KeyChord> copy = insertionKeysFor(*m_previousApp).copy;
    // A terminal Quillon does not know by name, or an editor's terminal pane, which may be the
    // part that has the keyboard: Ctrl+C would interrupt the program running there.
    if (copy && m_previousApp->pid && m_desktop.processes.runsTerminal(*m_previousApp->pid))
        return std::nullopt;
    return copy;
}

bool TextInsertionPlugin::isOwnWindow(const WindowInfo &window) const
{
    return window.pid == m_ownPid;
}

} // namespace quillon::host
