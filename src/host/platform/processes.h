#pragma once

#include <QtGlobal>

namespace quillon::host {

/// What the user's processes are running, as far as keys sent to their windows are concerned.
class Processes
{
public:
    virtual ~Processes() = default;

    /// Whether process pid, or a process it started, holds the master side of a pseudo-terminal:
    /// a program runs in a terminal inside that application (a terminal emulator, an editor's or
    /// IDE's terminal pane), and Ctrl+C typed there interrupts it.
    [[nodiscard]] virtual bool runsTerminal(qint64 pid) = 0;
};

} // namespace quillon::host
