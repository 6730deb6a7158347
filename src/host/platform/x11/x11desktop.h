/*
 * Builds the host's X11 facilities as direct members and hands them out as references to their
 * platform-neutral interfaces, so callers need not know the X11, Qt or AT-SPI classes behind them.
 * The references stay good only as long as this object lives.
 */
#pragma once

#include "platform/accessibilitytrust.h"
#include "platform/procprocesses.h"
#include "platform/atspi/atspiaccessibletext.h"
#include "platform/qtselections.h"
#include "platform/qtselectionwatch.h"
#include "platform/qtworkareas.h"
#include "platform/sessionaccessibilitybus.h"
#include "platform/x11/x11activewindows.h"
#include "platform/x11/x11pointer.h"
#include "platform/x11/xcbconnection.h"
#include "platform/x11/xtestkeys.h"

namespace quillon::host {

/// Every desktop facility of the host on an X11 session, on one connection of its own.
/// Needs a running QGuiApplication (the selections go through Qt's clipboard).
class X11Desktop final
{
public:
    X11Desktop();

    // A failed connection does not stop construction; it shows up here, as does a connection that
    // breaks later.
    [[nodiscard]] bool isConnected() const { return m_connection.isValid(); }

    [[nodiscard]] ActiveWindows &windows() { return m_windows; }
    [[nodiscard]] SyntheticKeys &keys() { return m_keys; }
    [[nodiscard]] Selections &selections() { return m_selections; }
    [[nodiscard]] AccessibilityTrust &accessibility() { return m_accessibility; }
    [[nodiscard]] AccessibleText &accessibleText() { return m_accessibleText; }
    [[nodiscard]] SelectionWatch &selectionWatch() { return m_selectionWatch; }
    [[nodiscard]] Pointer &pointer() { return m_pointer; }
    [[nodiscard]] Processes &processes() { return m_processes; }
    [[nodiscard]] WorkAreas &workAreas() { return m_workAreas; }

private:
    // Declared before the members built from it: members are constructed in this order and
    // destroyed in reverse, so the connection outlives the references they keep.
    XcbConnection m_connection;
    X11ActiveWindows m_windows;
    XTestKeys m_keys;
    QtSelections m_selections;
    SessionAccessibilityBus m_accessibility;
    AtspiAccessibleText m_accessibleText;
    QtSelectionWatch m_selectionWatch;
    X11Pointer m_pointer;
    QtWorkAreas m_workAreas;
    ProcProcesses m_processes;
};

} // namespace quillon::host
