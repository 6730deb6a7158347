// AT-SPI's GLib headers come before any Qt header: Qt's "signals" keyword macro would break them.
#include <atspi/atspi.h>

#include "platform/atspi/atspiaccessibletext.h"

#include <QDebug>
#include <QPointer>

#include <memory>

namespace quillon::host {

namespace {

// Milliseconds for one call, and for a call that must first start the accessibility bus.
constexpr gint callTimeout = 1000;
constexpr gint startupTimeout = 2000;
// A large GTK window has a few hundred nodes; a browser can have tens of thousands, and a
// search through those would freeze Quillon's own window.
constexpr int nodeBudget = 3000;
// How long a direct call waits for its answer: behind work queued before it (a look at an
// application that stopped answering takes a few seconds) and its own calls. Beyond that the
// user is better served by no answer than by a frozen Quillon.
constexpr std::chrono::milliseconds directCallWait{3000};

struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree
{
    void operator()(gpointer memory) const { g_free(memory); }
};

/// Clears a GError after a call; true when the call failed.
class CallError
{
public:
    ~CallError() { g_clear_error(&m_error); }
    GError **out() { g_clear_error(&m_error); return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }

private:
    GError *m_error = nullptr;
};

bool hasText(AtspiAccessible *element)
{
    return GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(element)) != nullptr;
}

/// The first focused element with text under node (a new reference), depth first. A focused
/// element without text does not end the search: Qt marks the panes around its text view
/// focused as well. Hidden subtrees (other tabs, closed menus) cannot hold the focus and are
/// skipped, which keeps large trees cheap.
GObjectPtr<AtspiAccessible> findFocusedText(AtspiAccessible *node, int &budget, bool isApplication = false)
{
    if (--budget < 0)
        return nullptr;
    const GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(node));
    if (!states)
        return nullptr;
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED) && hasText(node))
        return GObjectPtr<AtspiAccessible>(ATSPI_ACCESSIBLE(g_object_ref(node)));
    if (!isApplication && !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING))
        return nullptr;
    CallError error;
    const gint children = atspi_accessible_get_child_count(node, error.out());
    for (gint i = 0; !error && i < children && budget > 0; ++i) {
        const GObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, error.out()));
        if (!child)
            continue;
        if (auto focused = findFocusedText(child.get(), budget))
            return focused;
    }
    return nullptr;
}

GObjectPtr<AtspiAccessible> applicationOf(qint64 pid)
{
    const GObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    CallError error;
    const gint applications = atspi_accessible_get_child_count(desktop.get(), error.out());
    for (gint i = 0; !error && i < applications; ++i) {
        GObjectPtr<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
        CallError pidError;
        if (application && atspi_accessible_get_process_id(application.get(), pidError.out()) == pid && !pidError)
            return application;
    }
    return nullptr;
}

using Range = std::unique_ptr<AtspiRange, GFree>;

/// The first selection's character offsets; none when nothing is selected.
Range selectionRange(AtspiText *text)
{
    CallError error;
    if (atspi_text_get_n_selections(text, error.out()) < 1 || error)
        return nullptr;
    Range range(atspi_text_get_selection(text, 0, error.out()));
    if (!range || error || range->end_offset <= range->start_offset)
        return nullptr;
    return range;
}

std::optional<QString> textBetween(AtspiText *text, gint start, gint end)
{
    CallError error;
    const std::unique_ptr<gchar, GFree> between(atspi_text_get_text(text, start, end, error.out()));
    if (!between || error)
        return std::nullopt;
    return QString::fromUtf8(between.get());
}

std::optional<QRect> positiveRect(const AtspiRect *rect)
{
    if (!rect || rect->width <= 0 || rect->height <= 0)
        return std::nullopt;
    return QRect(rect->x, rect->y, rect->width, rect->height);
}

bool isFocused(AtspiAccessible *element)
{
    const GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(element));
    return states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
}

} // namespace

class AtspiElement final : public AccessibleElement, public std::enable_shared_from_this<AtspiElement>
{
public:
    AtspiElement(GObjectPtr<AtspiAccessible> element, AtspiThread &thread)
        : m_element(std::move(element))
        , m_thread(thread)
    {
    }

    ~AtspiElement() override
    {
        // libatspi's object tables belong to its thread.
        m_thread.post([element = m_element.release()] { g_object_unref(element); });
    }

    [[nodiscard]] AtspiAccessible *get() const { return m_element.get(); }

    std::optional<TextRange> selection() override
    {
        return onThread<std::optional<TextRange>>([](AtspiElement &element) { return element.readSelection(); })
            .value_or(std::nullopt);
    }

    std::optional<QString> text(TextRange range) override
    {
        return onThread<std::optional<QString>>([range](AtspiElement &element) { return element.readText(range); })
            .value_or(std::nullopt);
    }

    std::optional<QString> selectedText() override
    {
        return onThread<std::optional<QString>>([](AtspiElement &element) { return element.readSelectedText(); })
            .value_or(std::nullopt);
    }

    std::optional<QRect> characterBounds(int offset) override
    {
        return onThread<std::optional<QRect>>(
                   [offset](AtspiElement &element) { return element.readCharacterBounds(offset); })
            .value_or(std::nullopt);
    }

    std::optional<QRect> extents() override
    {
        return onThread<std::optional<QRect>>([](AtspiElement &element) { return element.readExtents(); })
            .value_or(std::nullopt);
    }

    bool replaceSelection(const QString &replacement) override
    {
        return onThread<bool>([replacement](AtspiElement &element) { return element.replace(replacement); })
            .value_or(false);
    }

private:
    template<typename T>
    std::optional<T> onThread(std::function<T(AtspiElement &)> read)
    {
        return m_thread.call<T>([self = shared_from_this(), read = std::move(read)] { return read(*self); },
                                directCallWait);
    }

    std::optional<TextRange> readSelection() const
    {
        const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(m_element.get()));
        const Range range = text ? selectionRange(text.get()) : nullptr;
        return range ? std::optional(TextRange{range->start_offset, range->end_offset}) : std::nullopt;
    }

    std::optional<QString> readText(TextRange range) const
    {
        const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(m_element.get()));
        return text ? textBetween(text.get(), range.start, range.end) : std::nullopt;
    }

    std::optional<QString> readSelectedText() const
    {
        const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(m_element.get()));
        const Range range = text ? selectionRange(text.get()) : nullptr;
        return range ? textBetween(text.get(), range->start_offset, range->end_offset) : std::nullopt;
    }

    std::optional<QRect> readCharacterBounds(int offset) const
    {
        const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(m_element.get()));
        if (!text)
            return std::nullopt;
        CallError error;
        const std::unique_ptr<AtspiRect, GFree> bounds(
            atspi_text_get_character_extents(text.get(), offset, ATSPI_COORD_TYPE_SCREEN, error.out()));
        return error ? std::nullopt : positiveRect(bounds.get());
    }

    std::optional<QRect> readExtents() const
    {
        const GObjectPtr<AtspiComponent> component(atspi_accessible_get_component_iface(m_element.get()));
        if (!component)
            return std::nullopt;
        CallError error;
        const std::unique_ptr<AtspiRect, GFree> rect(
            atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
        return error ? std::nullopt : positiveRect(rect.get());
    }

    bool replace(const QString &replacement) const
    {
        const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(m_element.get()));
        const GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(m_element.get()));
        const Range range = text && editable ? selectionRange(text.get()) : nullptr;
        if (!range)
            return false;
        const QByteArray utf8 = replacement.toUtf8();
        CallError error;
        if (!atspi_editable_text_delete_text(editable.get(), range->start_offset, range->end_offset, error.out()) || error)
            return false;
        // The length is in bytes; offsets count characters.
        if (!atspi_editable_text_insert_text(editable.get(), range->start_offset, utf8.constData(),
                                             static_cast<gint>(utf8.size()), error.out())
            || error)
            return false;
        const QString expected = replacement.left(20);
        const auto characters = static_cast<gint>(expected.toUcs4().size());
        return textBetween(text.get(), range->start_offset, range->start_offset + characters) == expected;
    }

    GObjectPtr<AtspiAccessible> m_element;
    AtspiThread &m_thread;
};

AtspiAccessibleText::AtspiAccessibleText() = default;

AtspiAccessibleText::~AtspiAccessibleText()
{
    m_thread.stop([this] { m_lastFocused.reset(); });
}

std::optional<QString> AtspiAccessibleText::focusedSelection(qint64 pid)
{
    return m_thread
        .call<std::optional<QString>>(
            [this, pid]() -> std::optional<QString> {
                // While Quillon holds the keyboard or has the focus, the application focuses
                // nothing; its selection is still in the element that had the focus.
                std::shared_ptr<AccessibleElement> lastFocused = m_lastFocusedPid == pid ? m_lastFocused : nullptr;
                std::shared_ptr<AccessibleElement> element = findFocusedElement(pid);
                if (!element)
                    element = std::move(lastFocused);
                return element ? element->selectedText() : std::nullopt;
            },
            directCallWait)
        .value_or(std::nullopt);
}

std::shared_ptr<AccessibleElement> AtspiAccessibleText::focusedElement(qint64 pid)
{
    return m_thread
        .call<std::shared_ptr<AccessibleElement>>([this, pid] { return findFocusedElement(pid); }, directCallWait)
        .value_or(nullptr);
}

void AtspiAccessibleText::queue(std::function<void()> work, QObject *receiver, std::function<void()> then)
{
    // Made here, on the receiver's thread; the AT-SPI thread only carries it back.
    auto answer = [receiver = QPointer<QObject>(receiver), then = std::move(then)] {
        if (receiver)
            then();
    };
    m_thread.post([this, work = std::move(work), answer = std::move(answer)]() mutable {
        work();
        // Moved on, so that what then holds is released on the receiver's thread.
        QMetaObject::invokeMethod(&m_answers, std::move(answer), Qt::QueuedConnection);
    });
}

std::shared_ptr<AccessibleElement> AtspiAccessibleText::findFocusedElement(qint64 pid)
{
    if (!connect())
        return nullptr;
    // Asked twice a second while the overlay watches: the element found last time, when it still
    // has the focus, saves a search through the whole window.
    if (m_lastFocused && m_lastFocusedPid == pid && isFocused(m_lastFocused->get()))
        return m_lastFocused;
    m_lastFocused.reset();
    const GObjectPtr<AtspiAccessible> application = applicationOf(pid);
    if (!application)
        return nullptr;
    int budget = nodeBudget;
    GObjectPtr<AtspiAccessible> focused = findFocusedText(application.get(), budget, true);
    if (!focused)
        return nullptr;
    m_lastFocused = std::make_shared<AtspiElement>(std::move(focused), m_thread);
    m_lastFocusedPid = pid;
    return m_lastFocused;
}

bool AtspiAccessibleText::connect()
{
    if (m_state == State::NotConnected) {
        // 0: connected now; 1: someone in this process already did.
        const int status = atspi_init();
        m_state = status == 0 || status == 1 ? State::Connected : State::Unavailable;
        if (m_state == State::Connected) {
            atspi_set_timeout(callTimeout, startupTimeout);
            // atspi_init put the bus on the default context, which the UI thread runs: its
            // messages are this thread's business. (libatspi 2.46 still puts the direct
            // connections it opens to applications on the default context; only their answers
            // and signals arrive there, the calls waiting for them stay on this thread.)
            atspi_set_main_context(m_thread.context());
        }
        else
            qDebug() << "No accessibility bus: selections are read from terminals only";
    }
    return m_state == State::Connected;
}

} // namespace quillon::host
