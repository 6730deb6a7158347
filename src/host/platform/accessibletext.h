#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quillon::host {

/// A stretch of an element's text, in character offsets: start inclusive, end exclusive.
struct TextRange
{
    int start = 0;
    int end = 0;

    [[nodiscard]] int length() const { return end - start; }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

/// One text element of another application, kept to come back to it later. Every answer is
/// read afresh: the user may have changed the element since it was found.
///
/// Each call may wait on the application; see AccessibleText::queue for calls that must not.
/// What an application does to answer may grow with what is asked: GTK takes seconds to measure
/// a long range or to hand over a long text, and runs nothing else meanwhile. Only selection()
/// and characterBounds() cost the same whatever the selection's length.
class AccessibleElement
{
public:
    virtual ~AccessibleElement() = default;

    /// Where the first selection lies; none when nothing is selected, the element is gone, or it
    /// does not answer.
    [[nodiscard]] virtual std::optional<TextRange> selection() = 0;
    /// The element's text in range; none when the element is gone or does not answer.
    [[nodiscard]] virtual std::optional<QString> text(TextRange range) = 0;
    /// None when nothing is selected, the element is gone, or it does not answer.
    [[nodiscard]] virtual std::optional<QString> selectedText() = 0;
    /// The rectangle of the character at offset in screen coordinates, in device pixels; none
    /// when the application reports no positive size (as many do for a line break).
    [[nodiscard]] virtual std::optional<QRect> characterBounds(int offset) = 0;
    /// The element's own rectangle in screen coordinates, in device pixels, when it has a
    /// positive size.
    [[nodiscard]] virtual std::optional<QRect> extents() = 0;
    /// Replaces the selected text with text. True only when the element afterwards reads, at the
    /// selection's start, the first 20 characters of text: many elements accept the request and
    /// silently ignore it.
    virtual bool replaceSelection(const QString &text) = 0;
};

/// Other applications' text as their accessibility interface exposes it.
class AccessibleText
{
public:
    virtual ~AccessibleText() = default;

    /// The text selected in the focused element of the application running as process pid;
    /// none when it exposes no focused text, no selection, or no accessibility at all.
    [[nodiscard]] virtual std::optional<QString> focusedSelection(qint64 pid) = 0;
    /// The focused element of the application running as process pid that holds text, if it
    /// exposes one. Toolkits mark the containers around the focused widget as focused too (Qt
    /// does so for a whole chain of panes); the text is in the first focused element that has any.
    [[nodiscard]] virtual std::shared_ptr<AccessibleElement> focusedElement(qint64 pid) = 0;

    /// Runs work, which may call this interface and its elements, where an application that
    /// does not answer cannot stall the caller; queued work runs in order. Afterwards then runs
    /// on receiver's thread, unless receiver is gone by then. work must touch only what it was
    /// given: it may run on another thread.
    virtual void queue(std::function<void()> work, QObject *receiver, std::function<void()> then) = 0;
};

} // namespace quillon::host
