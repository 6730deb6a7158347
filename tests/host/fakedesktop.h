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
    /// The selection starts at offset 10 of the element's text.
    QHash<qint64, QString> selections;
    /// The rectangle of each process's last selected character, and of its element, if any.
    QHash<qint64, QRect> selectionEnds;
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
        if (!selections.contains(pid)) {
            m_elements.remove(pid);
            return nullptr;
        }
        // The same element while it has the focus, as an application keeps its objects.
        std::shared_ptr<AccessibleElement> &element = m_elements[pid];
        if (!element)
            element = std::make_shared<Element>(*this, pid);
        return element;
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
    /// How many characters of text were asked for, and how many character rectangles.
    int charactersRead = 0;
    int boundsAsked = 0;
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

        std::optional<TextRange> selection() override
        {
            const std::optional<QString> selected = m_text.focusedSelection(m_pid);
            if (!selected || selected->isEmpty())
                return std::nullopt;
            return TextRange{selectionStart, selectionStart + int(selected->size())};
        }
        std::optional<QString> text(TextRange range) override
        {
            const std::optional<QString> selected = m_text.focusedSelection(m_pid);
            if (!selected)
                return std::nullopt;
            m_text.charactersRead += range.length();
            return selected->mid(range.start - selectionStart, range.length());
        }
        std::optional<QString> selectedText() override
        {
            const std::optional<QString> selected = m_text.focusedSelection(m_pid);
            m_text.charactersRead += int(selected.value_or(QString()).size());
            return selected;
        }
        std::optional<QRect> characterBounds(int offset) override
        {
            ++m_text.boundsAsked;
            const std::optional<TextRange> selected = selection();
            return selected && offset == selected->end - 1 ? valueOf(m_text.selectionEnds) : std::nullopt;
        }
        std::optional<QRect> extents() override { return valueOf(m_text.extents); }
        bool replaceSelection(const QString &replacement) override
        {
            if (!m_text.editable.contains(m_pid))
                return false;
            m_text.replacements.insert(m_pid, replacement);
            return true;
        }

    private:
        static constexpr int selectionStart = 10;

        std::optional<QRect> valueOf(const QHash<qint64, QRect> &rects) const
        {
            const auto found = rects.constFind(m_pid);
            return found == rects.constEnd() ? std::nullopt : std::optional(*found);
        }

        FakeAccessibleText &m_text;
        qint64 m_pid;
    };

    QHash<qint64, std::shared_ptr<AccessibleElement>> m_elements;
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
    QList<QRect> panelRects;

    QList<WorkArea> availableAreas() override { return areas; }
    QList<QRect> panels() override { return panelRects; }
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
