#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quillon::host {

/// One text element of another application, kept to come back to it later. Every answer is
/// read afresh: the user may have changed the element since it was found.
///
/// Each call may wait on the application; see AccessibleText::queue for calls that must not.
class AccessibleElement
{
public:
    virtual ~AccessibleElement() = default;

    /// None when nothing is selected, the element is gone, or it does not answer.
    [[nodiscard]] virtual std::optional<QString> selectedText() = 0;
    /// The selected text's rectangle in screen coordinates, in device pixels; none without a
    /// selection or when the application reports no positive size.
    [[nodiscard]] virtual std::optional<QRect> selectionBounds() = 0;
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
    /// The focused element of the application running as process pid, if it exposes one.
    [[nodiscard]] virtual std::shared_ptr<AccessibleElement> focusedElement(qint64 pid) = 0;

    /// Runs work, which may call this interface and its elements, where an application that
    /// does not answer cannot stall the caller; queued work runs in order. Afterwards then runs
    /// on receiver's thread, unless receiver is gone by then. work must touch only what it was
    /// given: it may run on another thread.
    virtual void queue(std::function<void()> work, QObject *receiver, std::function<void()> then) = 0;
};

} // namespace quillon::host
