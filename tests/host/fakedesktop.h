#pragma once

#include "platform/accessibilitytrust.h"
#include "platform/accessibletext.h"
#include "platform/activewindows.h"
#include "platform/autostart.h"
#include "platform/pointer.h"
#include "platform/processes.h"
#include "platform/selections.h"
#include "platform/selectionwatch.h"
#include "platform/synthetickeys.h"
#include "platform/workareas.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillon::host::test {

/// A desktop scripted by the test. Every fake writes what it is asked into one shared journal,
/// so tests can check the order in which the plugin used them.
struct Journal
{
    QStringList entries;
};

class FakeWindows final : public ActiveWindows
{
public:
    explicit FakeWindows(Journal &journal) : m_journal(journal) {}

    std::optional<WindowInfo> active;
    QList<WindowInfo> existing;
    /// Whether the window manager ever acts on an activation request.
    bool honoursRequests = true;
    /// How many more looks at the active window before a requested activation shows.
    int activationLag = 0;

    std::optional<WindowInfo> activeWindow() override
    {
        if (m_pending && activationLag-- <= 0) {
            active = m_pending;
            m_pending.reset();
        }
        return active;
    }

    bool requestActivation(quint32 windowId) override
    {
        m_journal.entries << QStringLiteral("activate %1").arg(windowId);
        for (const WindowInfo &window : std::as_const(existing)) {
            if (window.id == windowId) {
                if (honoursRequests)
                    m_pending = window;
                return true;
            }
        }
        return false;
    }

private:
    Journal &m_journal;
    std::optional<WindowInfo> m_pending;
};

class FakeKeys final : public SyntheticKeys
{
public:
    explicit FakeKeys(Journal &journal) : m_journal(journal) {}

    /// How many more looks find modifiers held; negative holds them for ever.
    int heldForLooks = 0;
    bool accepts = true;
    QList<KeyChord> posted;
    /// What the application in front does with each chord it gets.
    std::function<void(const KeyChord &)> onPost;

    bool modifiersHeld() override
    {
        const bool held = heldForLooks != 0;
        if (heldForLooks > 0)
            --heldForLooks;
        m_journal.entries << (held ? QStringLiteral("modifiers held") : QStringLiteral("modifiers released"));
        return held;
    }

    bool post(const KeyChord &chord) override
    {
        m_journal.entries << QStringLiteral("post");
        if (!accepts)
            return false;
        posted << chord;
        if (onPost)
            onPost(chord);
        return true;
    }

private:
    Journal &m_journal;
};

class FakeSelections final : public Selections
{
public:
    explicit FakeSelections(Journal &journal) : m_journal(journal) {}

    QString clipboard;
    QString primary;
    /// A window of the application holding PRIMARY; none when nobody or Quillon holds it.
    std::optional<quint32> primaryOwner;
    /// Quillon holds PRIMARY, as after it pasted into the xterm family.
    bool ownPrimary = false;

    QString clipboardText() override { return clipboard; }
    QString primaryText() override { return primary; }
    void setClipboardText(const QString &text) override
    {
        m_journal.entries << QStringLiteral("own clipboard: %1").arg(text);
        clipboard = text;
    }
    void setPrimaryText(const QString &text) override
    {
        m_journal.entries << QStringLiteral("own primary");
        primary = text;
        primaryOwner.reset();
        ownPrimary = true;
    }
    bool ownsPrimary() override { return ownPrimary; }
    bool primaryOwnedBy(quint32 windowId) override { return primaryOwner == windowId; }

private:
    Journal &m_journal;
};

class FakeProcesses final : public Processes
{
public:
    /// Processes in which (or below which) a terminal runs.
    QSet<qint64> runningTerminals;

    bool runsTerminal(qint64 pid) override { return runningTerminals.contains(pid); }
};

class FakeAccessibility final : public AccessibilityTrust
{
public:
    bool trusted = true;
    int requests = 0;

    bool isTrusted() override { return trusted; }
    void requestTrust() override { ++requests; }
};

class FakeAccessibleText final : public AccessibleText
{
public:
    /// What each process's focused element has selected; processes not listed expose nothing.
    QHash<qint64, QString> selections;
    /// The rectangles each process's focused element reports, if any.
    QHash<qint64, QRect> selectionBounds;
    QHash<qint64, QRect> extents;
    /// Processes whose focused element takes a replacement of its selection.
    QSet<qint64> editable;
    /// What each process's element had its selection replaced with.
    QHash<qint64, QString> replacements;

    std::optional<QString> focusedSelection(qint64 pid) override
    {
        const auto found = selections.constFind(pid);
        return found == selections.constEnd() ? std::nullopt : std::optional(*found);
    }

    std::shared_ptr<AccessibleElement> focusedElement(qint64 pid) override
    {
        ++lookups;
        if (!selections.contains(pid))
            return nullptr;
        return std::make_shared<Element>(*this, pid);
    }

    /// Runs queued work at once, unless held: then it waits for runHeld, as behind an
    /// application that does not answer.
    void queue(std::function<void()> work, QObject *receiver, std::function<void()> then) override
    {
        if (hold) {
            held.append({std::move(work), receiver, std::move(then)});
            return;
        }
        work();
        then();
    }

    /// Runs the work held so far, and what it queues meanwhile, in order.
    void runHeld()
    {
        while (!held.isEmpty()) {
            Held next = held.takeFirst();
            next.work();
            if (next.receiver)
                next.then();
        }
    }

    bool hold = false;
    /// How often a focused element was looked up.
    int lookups = 0;
    struct Held
    {
        std::function<void()> work;
        QPointer<QObject> receiver;
        std::function<void()> then;
    };
    QList<Held> held;

private:
    /// Answers from the fake's tables as they are at the time of asking.
    class Element final : public AccessibleElement
    {
    public:
        Element(FakeAccessibleText &text, qint64 pid) : m_text(text), m_pid(pid) {}

        std::optional<QString> selectedText() override { return m_text.focusedSelection(m_pid); }
        std::optional<QRect> selectionBounds() override { return valueOf(m_text.selectionBounds); }
        std::optional<QRect> extents() override { return valueOf(m_text.extents); }
        bool replaceSelection(const QString &replacement) override
        {
            if (!m_text.editable.contains(m_pid))
                return false;
            m_text.replacements.insert(m_pid, replacement);
            return true;
        }

    private:
        std::optional<QRect> valueOf(const QHash<qint64, QRect> &rects) const
        {
            const auto found = rects.constFind(m_pid);
            return found == rects.constEnd() ? std::nullopt : std::optional(*found);
        }

        FakeAccessibleText &m_text;
        qint64 m_pid;
    };
};

class FakeSelectionWatch final : public SelectionWatch
{
public:
    void watchPrimary(std::function<void()> onChange) override { m_onChange = std::move(onChange); }

    [[nodiscard]] bool isWatching() const { return bool(m_onChange); }
    /// Another application took PRIMARY.
    void primaryChanged()
    {
        if (m_onChange)
            m_onChange();
    }

private:
    std::function<void()> m_onChange;
};

class FakePointer final : public Pointer
{
public:
    QPoint at;
    bool buttonHeld = false;

    QPoint position() override { return at; }
    bool primaryButtonHeld() override { return buttonHeld; }
};

class FakeWorkAreas final : public WorkAreas
{
public:
    QList<WorkArea> areas{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800), 1.0}};

    QList<WorkArea> availableAreas() override { return areas; }
};

class FakeAutostart final : public Autostart
{
public:
    bool enabled = false;
    std::optional<QString> failure;

    bool isEnabled() const override { return enabled; }
    std::optional<QString> setEnabled(bool value) override
    {
        if (failure)
            return failure;
        enabled = value;
        return std::nullopt;
    }
};

} // namespace quillon::host::test
