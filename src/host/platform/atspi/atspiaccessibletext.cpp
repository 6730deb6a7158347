// AT-SPI's GLib headers come before any Qt header: Qt's "signals" keyword macro would break them.
#include <atspi/atspi.h>

#include "platform/atspi/atspiaccessibletext.h"

#include <QDebug>

#include <memory>

namespace quillon::host {

namespace {

// Milliseconds for one call, and for a call that must first start the accessibility bus.
constexpr gint callTimeout = 1000;
constexpr gint startupTimeout = 2000;
// A large GTK window has a few hundred nodes; a browser can have tens of thousands, and a
// search through those would freeze Quillon's own window.
constexpr int nodeBudget = 3000;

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

/// The focused element under node (a new reference), depth first. Hidden subtrees (other tabs,
/// closed menus) cannot hold the focus and are skipped, which keeps large trees cheap.
GObjectPtr<AtspiAccessible> findFocused(AtspiAccessible *node, int &budget, bool isApplication = false)
{
    if (--budget < 0)
        return nullptr;
    const GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(node));
    if (!states)
        return nullptr;
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED))
        return GObjectPtr<AtspiAccessible>(ATSPI_ACCESSIBLE(g_object_ref(node)));
    if (!isApplication && !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING))
        return nullptr;
    CallError error;
    const gint children = atspi_accessible_get_child_count(node, error.out());
    for (gint i = 0; !error && i < children && budget > 0; ++i) {
        const GObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, error.out()));
        if (!child)
            continue;
        if (auto focused = findFocused(child.get(), budget))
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

std::optional<QString> selectionOf(AtspiAccessible *element)
{
    const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(element));
    if (!text)
        return std::nullopt;
    CallError error;
    if (atspi_text_get_n_selections(text.get(), error.out()) < 1 || error)
        return std::nullopt;
    const std::unique_ptr<AtspiRange, GFree> range(atspi_text_get_selection(text.get(), 0, error.out()));
    if (!range || error)
        return std::nullopt;
    const std::unique_ptr<gchar, GFree> selected(
        atspi_text_get_text(text.get(), range->start_offset, range->end_offset, error.out()));
    if (!selected || error)
        return std::nullopt;
    return QString::fromUtf8(selected.get());
}

} // namespace

std::optional<QString> AtspiAccessibleText::focusedSelection(qint64 pid)
{
    if (!connect())
        return std::nullopt;
    const GObjectPtr<AtspiAccessible> application = applicationOf(pid);
    if (!application)
        return std::nullopt;
    int budget = nodeBudget;
    const GObjectPtr<AtspiAccessible> focused = findFocused(application.get(), budget, true);
    return focused ? selectionOf(focused.get()) : std::nullopt;
}

bool AtspiAccessibleText::connect()
{
    if (m_state == State::NotConnected) {
        // 0: connected now; 1: someone in this process already did.
        const int status = atspi_init();
        m_state = status == 0 || status == 1 ? State::Connected : State::Unavailable;
        if (m_state == State::Connected)
            atspi_set_timeout(callTimeout, startupTimeout);
        else
            qDebug() << "No accessibility bus: selections are read from terminals only";
    }
    return m_state == State::Connected;
}

} // namespace quillon::host
