#include "contextoverlayplugin.h"

#include "hostchannels.h"
#include "insertionkeys.h"
#include "overlay/overlayplacement.h"
#include "platform/accessibletext.h"
#include "platform/pointer.h"
#include "platform/selections.h"
#include "platform/selectionwatch.h"
#include "platform/workareas.h"
#include "windowactivation.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>

#include <array>

namespace quillon::host {

using channels::EncodableValue;
using channels::MethodCall;
using channels::MethodReply;

namespace {

// WM_CLASS prefixes, lower-cased, matched against the instance and the class name. Quillon's own
// windows carry its binary's name; 1Password (7 and 8 alike, one Linux app) and Bitwarden are
// Electron apps named after themselves; KeePassXC, a Qt app, is "keepassxc"/"KeePassXC" from its
// binary and application name, packaged or as an AppImage. LastPass has no desktop app on Linux,
// only browser extensions, so there is no window of its own to leave alone.
constexpr std::array deniedClassPrefixes{"quillon", "1password", "bitwarden", "keepassxc"};

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// How much of a selection a look reads to tell whether it is blank; a longer selection that
// starts with this many blanks is taken for text. A look never reads the whole of a long
// selection: the application hands it over on its main loop.
constexpr int blankCheckLength = 256;

// The longest an application that answers slowly is left alone.
constexpr std::chrono::milliseconds maximumRest{60000};

// How often a write looks whether the window it pastes into is back in front.
constexpr std::chrono::milliseconds activationPoll{5};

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
        readFocusedText(std::move(reply));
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
    // Not gated on the accessibility bus: with it off, applications still hand their selection
    // over as PRIMARY, and switching the bus on is the user's choice, made in onboarding.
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
    m_shown.reset();
    m_lastSelectedText.clear();
    m_overlayButton.reset();
}

void ContextOverlayPlugin::selectionChanged()
{
    ++m_primaryChanges;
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
    if (active && (active->pid == m_ownPid || active->dialogForPid == m_ownPid)) {
        // Quillon came to the front (the palette, one of its dialogs, or the user switched to it).
        hideOverlay();
        return;
    }
    if (!active || isDeniedApp(*active)) {
        clearSelection();
        return;
    }

    lookAtFocusedElement(*active);
}

/// Reads what a check needs from the focused element of process pid; runs aside.
ContextOverlayPlugin::Look ContextOverlayPlugin::lookAt(AccessibleText &accessibleText, qint64 pid,
                                                        const ShownSelection &shown)
{
    Look look;
    look.accessible = accessibleText.focusedElement(pid);
    if (!look.accessible)
        return look;
    look.range = look.accessible->selection();
    if (!look.range)
        return look;
    if (look.accessible == shown.accessible && *look.range == shown.range)
        return look;
    const TextRange start{look.range->start, std::min(look.range->end, look.range->start + blankCheckLength)};
    look.selectedText = look.accessible->text(start);
    if (!look.selectedText || isBlank(*look.selectedText))
        return look;
    // Where the selection ends; a selection of whole lines often ends on a line break, which
    // many applications give no size.
    look.selectionEnd = look.accessible->characterBounds(look.range->end - 1);
    if (!look.selectionEnd && look.range->length() > 1)
        look.selectionEnd = look.accessible->characterBounds(look.range->end - 2);
    look.elementExtents = look.accessible->extents();
    return look;
}

void ContextOverlayPlugin::lookAtFocusedElement(const WindowInfo &window)
{
    if (m_isLooking) {
        m_lookAgain = true;
        return;
    }
    if (!window.pid) {
        // Without accessibility to ask, only PRIMARY can tell.
        showSelection(window, Look{});
        return;
    }
    // Asked nothing, PRIMARY included: the application would hand that over on the same busy
    // main loop.
    if (isResting(*window.pid))
        return;
    m_isLooking = true;
    auto look = std::make_shared<Look>();
    const ShownSelection shown = m_shown && m_shown->windowId == window.id ? *m_shown : ShownSelection{};
    QElapsedTimer clock;
    clock.start();
    m_desktop.accessibleText.queue(
        [&accessibleText = m_desktop.accessibleText, pid = *window.pid, shown, look] {
            *look = lookAt(accessibleText, pid, shown);
        },
        this, [this, window, look, clock] {
            looked(window, *look, std::chrono::milliseconds(clock.elapsed()));
        });
}

void ContextOverlayPlugin::looked(const WindowInfo &window, const Look &look, std::chrono::milliseconds took)
{
    m_isLooking = false;
    noteLookTime(*window.pid, took);
    const std::optional<WindowInfo> active = m_desktop.windows.activeWindow();
    // While looking, the user may have stopped the overlay or moved on to another window.
    if (m_isEnabled && m_isMonitoring && active && active->id == window.id)
        showSelection(window, look);
    if (std::exchange(m_lookAgain, false) || (active && active->id != window.id))
        checkSelection();
}

bool ContextOverlayPlugin::isResting(qint64 pid) const
{
    return m_slowPid == pid && !m_restUntil.hasExpired();
}

void ContextOverlayPlugin::noteLookTime(qint64 pid, std::chrono::milliseconds took)
{
    if (took < m_timing.slowLook) {
        if (m_slowPid == pid)
            m_slowPid.reset();
        return;
    }
    // An application still busy with a question that timed out answers the next one only after
    // it: each slow look in a row doubles the rest.
    m_slowLooks = m_slowPid == pid ? m_slowLooks + 1 : 1;
    m_slowPid = pid;
    m_restUntil.setRemainingTime(std::min(took * (1 << std::min(m_slowLooks, 6)), maximumRest));
}

void ContextOverlayPlugin::showSelection(const WindowInfo &window, const Look &look)
{
    const ShownSelection selection{window.id, look.accessible, look.range.value_or(TextRange{}),
                                   look.accessible ? 0 : m_primaryChanges};
    QString text;
    if (look.accessible) {
        if (!look.range) {
            clearSelection();
            return;
        }
        text = look.selectedText.value_or(QString());
    } else {
        // Without accessibility (xterm), the selection is PRIMARY, if this window took it, and
        // not if Quillon holds it since (its paste into the window).
        if (m_primaryTakenIn != window.id || m_desktop.selections.ownsPrimary()) {
            clearSelection();
            return;
        }
        if (m_shown != selection)
            text = m_desktop.selections.primaryText();
    }
    if (m_shown != selection && isBlank(text)) {
        clearSelection();
        return;
    }
    m_focusedElement = FocusedElement{window, look.accessible};
    if (m_shown == selection) {
        // The same selection keeps its place, also when it is back after Quillon was in front.
        if (m_overlayButton && !m_overlayButton->isVisible())
            m_overlayButton->showAt(m_overlayButton->position());
        return;
    }
    m_lastSelectedText = text;
    m_shown = selection;
    positionOverlayNearSelection(look);
}

QString ContextOverlayPlugin::selectedTextIn(const FocusedElement &element, const std::optional<QString> &accessibleText)
{
    if (element.accessible)
        return accessibleText.value_or(QString());
    // Without accessibility (xterm), the selection is PRIMARY, if this window took it, and not
    // if Quillon holds it since (its paste into the window).
    if (m_primaryTakenIn != element.window.id || m_desktop.selections.ownsPrimary())
        return {};
    return m_desktop.selections.primaryText();
}

void ContextOverlayPlugin::clearSelection()
{
    m_shown.reset();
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

void ContextOverlayPlugin::positionOverlayNearSelection(const Look &look)
{
    if (!m_overlayButton)
        return;
    OverlayAnchors anchors{look.selectionEnd, look.elementExtents, m_desktop.pointer.position(),
                           m_desktop.workAreas.panels()};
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

void ContextOverlayPlugin::readFocusedText(MethodReply reply)
{
    if (!m_focusedElement) {
        reply.success();
        return;
    }
    // A reply is answered once; the callbacks that carry it must be copyable.
    auto pending = std::make_shared<MethodReply>(std::move(reply));
    auto read = std::make_shared<std::optional<QString>>();
    m_desktop.accessibleText.queue(
        [accessible = m_focusedElement->accessible, read] {
            if (accessible)
                *read = accessible->selectedText();
        },
        this, [this, element = *m_focusedElement, read, pending] {
            const QString text = selectedTextIn(element, *read);
            pending->success(text.isEmpty() ? EncodableValue() : EncodableValue(text));
        });
}

void ContextOverlayPlugin::writeFocusedText(const QString &text, MethodReply reply)
{
    if (!m_focusedElement) {
        reply.success(false);
        return;
    }
    auto pending = std::make_shared<MethodReply>(std::move(reply));
    auto replaced = std::make_shared<bool>(false);
    m_desktop.accessibleText.queue(
        [accessible = m_focusedElement->accessible, text, replaced] {
            *replaced = accessible && accessible->replaceSelection(text);
        },
        this, [this, window = m_focusedElement->window, text, replaced, pending] {
            if (*replaced)
                pending->success(true);
            else
                pasteInto(window, text, std::move(*pending));
        });
}

QCoro::Task<void> ContextOverlayPlugin::pasteInto(WindowInfo window, QString text, MethodReply reply)
{
    QPointer<ContextOverlayPlugin> self(this);
    // Without a window manager nobody activates anything: the keys go to whatever has the focus.
    if (m_desktop.windows.requestActivation(window.id)) {
        co_await QCoro::sleepFor(m_timing.activationSettle);
        if (!self)
            co_return;
        // A paste before the window is back would land in Quillon.
        const bool active = co_await waitUntilActive(m_desktop.windows, window.id, m_timing.activation, activationPoll);
        if (!self)
            co_return;
        if (!active) {
            reply.success(false);
            co_return;
        }
    }
    reply.success(co_await writeViaClipboard(window, text));
}

QCoro::Task<bool> ContextOverlayPlugin::writeViaClipboard(WindowInfo window, QString text)
{
    // A restore still pending belongs to the user's clipboard from before that write.
    const QString previous = m_clipboardRestoreTimer.isActive() ? m_clipboardToRestore
                                                                : m_desktop.selections.clipboardText();
    m_clipboardRestoreTimer.stop();
    m_desktop.selections.setClipboardText(text);
    QPointer<ContextOverlayPlugin> self(this);
    const bool posted = co_await pasteClipboard(window, m_desktop.selections, m_desktop.keys, PasteOver::selection);
    if (self && !previous.isEmpty()) {
        m_clipboardToRestore = previous;
        m_clipboardRestoreTimer.start();
    }
    co_return posted;
}

} // namespace quillon::host
