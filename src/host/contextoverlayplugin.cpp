#include "contextoverlayplugin.h"

#include "hostchannels.h"
#include "insertionkeys.h"
#include "overlay/overlayplacement.h"
#include "platform/accessibilitytrust.h"
#include "platform/accessibletext.h"
#include "platform/pointer.h"
#include "platform/selections.h"
#include "platform/selectionwatch.h"
#include "platform/workareas.h"

#include <QCoroTimer>
#include <QDeadlineTimer>

#include <array>

namespace quillon::host {

using channels::EncodableValue;
using channels::MethodCall;
using channels::MethodReply;

namespace {

// WM_CLASS prefixes, lower-cased, matched against the instance and the class name. Quillon's own
// windows carry its binary's name; 1Password (7 and 8 alike, one Linux app) and Bitwarden are
// Electron apps named after themselves. LastPass has no desktop app on Linux, only browser
// extensions, so there is no window of its own to leave alone.
constexpr std::array deniedClassPrefixes{"quillon", "1password", "bitwarden"};

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

bool isDeniedApp(const WindowInfo &window)
{
    const QString instance = window.instanceName.toLower();
    const QString className = window.className.toLower();
    return std::any_of(deniedClassPrefixes.cbegin(), deniedClassPrefixes.cend(), [&](const char *prefix) {
        const QLatin1String name(prefix);
        return instance.startsWith(name) || className.startsWith(name);
    });
}

ContextOverlayPlugin::ContextOverlayPlugin(Desktop desktop, channels::MessengerEndpoint &hostSide, qint64 ownPid,
                                           Timing timing)
    : m_desktop(desktop)
    , m_channel(hostSide, HostChannels::contextOverlay)
    , m_ownPid(ownPid)
    , m_timing(timing)
{
    m_pollTimer.setInterval(m_timing.poll);
    QObject::connect(&m_pollTimer, &QTimer::timeout, [this] { checkSelection(); });
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(m_timing.debounce);
    QObject::connect(&m_debounceTimer, &QTimer::timeout, [this] { runScheduledCheck(); });
    m_clipboardRestoreTimer.setSingleShot(true);
    m_clipboardRestoreTimer.setInterval(m_timing.clipboardRestore);
    QObject::connect(&m_clipboardRestoreTimer, &QTimer::timeout,
                     [this] { m_desktop.selections.setClipboardText(m_clipboardToRestore); });
}

ContextOverlayPlugin::ContextOverlayPlugin(Desktop desktop, channels::MessengerEndpoint &hostSide, qint64 ownPid)
    : ContextOverlayPlugin(desktop, hostSide, ownPid, Timing{})
{
}

ContextOverlayPlugin::~ContextOverlayPlugin()
{
    m_desktop.selectionWatch.watchPrimary({});
}

void ContextOverlayPlugin::handle(const MethodCall &call, MethodReply reply)
{
    const QString &method = call.method;
    if (method == QLatin1String("init")) {
        const EncodableValue enabled = call.arguments.value(QStringLiteral("enabled"));
        if (enabled.isBool()) {
            if (enabled.toBool())
                startMonitoring();
            m_isEnabled = enabled.toBool();
        }
        reply.success();
    } else if (method == QLatin1String("start")) {
        startMonitoring();
        m_isEnabled = true;
        reply.success();
    } else if (method == QLatin1String("stop")) {
        stopMonitoring();
        m_isEnabled = false;
        reply.success();
    } else if (method == QLatin1String("setTheme")) {
        applyTheme(call.arguments.value(QStringLiteral("theme")).toString());
        reply.success();
    } else if (method == QLatin1String("readFocusedText")) {
        reply.success(readFocusedText());
    } else if (method == QLatin1String("writeFocusedText")) {
        const EncodableValue text = call.arguments.value(QStringLiteral("text"));
        if (text.isString())
            writeFocusedText(text.toString(), std::move(reply));
        else
            reply.success(false);
    } else if (method == QLatin1String("setOverlayLoading")) {
        setLoading(call.arguments.value(QStringLiteral("loading")).toBool());
        reply.success();
    } else if (method == QLatin1String("setOverlayError")) {
        if (m_overlayButton)
            m_overlayButton->showError();
        reply.success();
    } else {
        reply.notImplemented();
    }
}

void ContextOverlayPlugin::startMonitoring()
{
    // X11 lets every client read selections; the prompt is kept for desktops that ask.
    if (!m_desktop.accessibility.isTrusted()) {
        m_desktop.accessibility.requestTrust();
        return;
    }
    if (!m_overlayButton) {
        m_overlayButton = std::make_unique<OverlayButton>();
        m_overlayButton->setLook(m_look);
        m_overlayButton->setLoading(m_isLoading);
        QObject::connect(m_overlayButton.get(), &OverlayButton::clicked, [this] { overlayClicked(); });
    }
    if (m_isMonitoring)
        return;
    m_isMonitoring = true;
    m_desktop.selectionWatch.watchPrimary([this] { selectionChanged(); });
    m_pollTimer.start();
}

void ContextOverlayPlugin::stopMonitoring()
{
    m_isMonitoring = false;
    m_debounceTimer.stop();
    m_pollTimer.stop();
    m_desktop.selectionWatch.watchPrimary({});
    m_focusedElement.reset();
    m_primaryTakenIn.reset();
    m_lastSelectedText.clear();
    m_overlayButton.reset();
}

void ContextOverlayPlugin::selectionChanged()
{
    const std::optional<WindowInfo> active = m_desktop.windows.activeWindow();
    m_primaryTakenIn = active ? std::optional(active->id) : std::nullopt;
    scheduleSelectionCheck();
}

void ContextOverlayPlugin::scheduleSelectionCheck()
{
    // Restarting cancels the pending check: one check once the selection has settled.
    m_debounceTimer.start();
}

void ContextOverlayPlugin::runScheduledCheck()
{
    // A drag is still selecting: the button would jump along with the pointer.
    if (m_desktop.pointer.primaryButtonHeld()) {
        scheduleSelectionCheck();
        return;
    }
    checkSelection();
}

void ContextOverlayPlugin::checkSelection()
{
    if (!m_isEnabled || !m_isMonitoring)
        return;
    const std::optional<WindowInfo> active = m_desktop.windows.activeWindow();
    if (active && active->pid == m_ownPid) {
        // Quillon came to the front (the palette, or the user switched to it).
        hideOverlay();
        return;
    }
    if (!active || isDeniedApp(*active)) {
        clearSelection();
        return;
    }

    FocusedElement element{*active, active->pid ? m_desktop.accessibleText.focusedElement(*active->pid) : nullptr};
    const QString text = selectedTextIn(element);
    if (isBlank(text)) {
        clearSelection();
        return;
    }
    m_lastSelectedText = text;
    m_focusedElement = std::move(element);
    positionOverlayNearSelection(*m_focusedElement);
}

QString ContextOverlayPlugin::selectedTextIn(const FocusedElement &element)
{
    if (element.accessible)
        return element.accessible->selectedText().value_or(QString());
    // Without accessibility (xterm), the selection is PRIMARY, if this window took it, and not
    // if Quillon holds it since (its paste into the window).
    if (m_primaryTakenIn != element.window.id || m_desktop.selections.ownsPrimary())
        return {};
    return m_desktop.selections.primaryText();
}

void ContextOverlayPlugin::clearSelection()
{
    if (m_lastSelectedText.isEmpty())
        return;
    m_lastSelectedText.clear();
    hideOverlay();
}

void ContextOverlayPlugin::hideOverlay()
{
    if (m_overlayButton)
        m_overlayButton->hide();
}

void ContextOverlayPlugin::positionOverlayNearSelection(const FocusedElement &element)
{
    if (!m_overlayButton)
        return;
    OverlayAnchors anchors;
    if (element.accessible) {
        anchors.selectionBounds = element.accessible->selectionBounds();
        if (!anchors.selectionBounds)
            anchors.elementExtents = element.accessible->extents();
    }
    anchors.pointer = m_desktop.pointer.position();
    m_overlayButton->showAt(overlayPosition(anchors, m_desktop.workAreas.availableAreas()));
}

void ContextOverlayPlugin::applyTheme(const QString &theme)
{
    m_look = theme == QLatin1String("light")  ? OverlayButton::Look::Light
             : theme == QLatin1String("dark") ? OverlayButton::Look::Dark
                                              : OverlayButton::Look::System;
    if (m_overlayButton)
        m_overlayButton->setLook(m_look);
}

void ContextOverlayPlugin::setLoading(bool loading)
{
    m_isLoading = loading;
    if (m_overlayButton)
        m_overlayButton->setLoading(loading);
}

void ContextOverlayPlugin::overlayClicked()
{
    if (m_isLoading)
        return;
    m_channel.invokeMethod(QStringLiteral("onOverlayClicked"));
}

EncodableValue ContextOverlayPlugin::readFocusedText()
{
    if (!m_focusedElement)
        return {};
    const QString text = selectedTextIn(*m_focusedElement);
    return text.isEmpty() ? EncodableValue() : EncodableValue(text);
}

QCoro::Task<void> ContextOverlayPlugin::writeFocusedText(QString text, MethodReply reply)
{
    if (!m_focusedElement) {
        reply.success(false);
        co_return;
    }
    const FocusedElement element = *m_focusedElement;
    if (element.accessible && element.accessible->replaceSelection(text)) {
        reply.success(true);
        co_return;
    }
    // Without a window manager nobody activates anything: the keys go to whatever has the focus.
    if (m_desktop.windows.requestActivation(element.window.id)) {
        co_await QCoro::sleepFor(m_timing.activationSettle);
        const bool active = co_await waitUntilActive(element.window.id);
        if (!active) {
            reply.success(false);
            co_return;
        }
    }
    reply.success(writeViaClipboard(element.window, text));
}

QCoro::Task<bool> ContextOverlayPlugin::waitUntilActive(quint32 windowId)
{
    // The window manager acts on its own time; a paste before it did would land in Quillon.
    const QDeadlineTimer deadline(m_timing.activation);
    QDeadlineTimer again(m_timing.activation / 4);
    while (true) {
        const std::optional<WindowInfo> active = m_desktop.windows.activeWindow();
        if (active && active->id == windowId)
            co_return true;
        if (deadline.hasExpired())
            co_return false;
        if (again.hasExpired()) {
            m_desktop.windows.requestActivation(windowId);
            again.setRemainingTime(m_timing.activation / 4);
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
}

bool ContextOverlayPlugin::writeViaClipboard(const WindowInfo &window, const QString &text)
{
    // A restore still pending belongs to the user's clipboard from before that write.
    const QString previous = m_clipboardRestoreTimer.isActive() ? m_clipboardToRestore
                                                                : m_desktop.selections.clipboardText();
    m_clipboardRestoreTimer.stop();
    m_desktop.selections.setClipboardText(text);
    const bool posted = pasteClipboard(window, m_desktop.selections, m_desktop.keys);
    if (!previous.isEmpty()) {
        m_clipboardToRestore = previous;
        m_clipboardRestoreTimer.start();
    }
    return posted;
}

} // namespace quillon::host
