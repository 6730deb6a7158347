#pragma once

#include <QByteArray>
#include <QHash>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace quillon::host {

/// xcb hands out replies that the caller must free().
struct XcbFree
{
    void operator()(void *reply) const { std::free(reply); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

/// The host's own connection to the X server, apart from Qt's, so that requests and waits
/// here never interleave with Qt's event handling.
class XcbConnection final
{
public:
    /// Connects to $DISPLAY; check isValid() before use.
    XcbConnection();
    ~XcbConnection();
    XcbConnection(const XcbConnection &) = delete;
    XcbConnection &operator=(const XcbConnection &) = delete;

    [[nodiscard]] bool isValid() const;
    [[nodiscard]] xcb_connection_t *get() const { return m_connection; }
    [[nodiscard]] xcb_window_t root() const { return m_root; }

    /// Interned once per name.
    [[nodiscard]] xcb_atom_t atom(const char *name);
    /// The property's raw value, or none when the window or the property is missing or of
    /// another type.
    [[nodiscard]] std::optional<QByteArray> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);
    /// The first 32-bit item of a property (a window id or a cardinal).
    [[nodiscard]] std::optional<quint32> cardinalProperty(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);
    /// Waits until the server has handled everything sent so far (XSync).
    void sync();

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

} // namespace quillon::host
