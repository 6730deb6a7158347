#pragma once

#include "platform/processes.h"

namespace quillon::host {

/// Processes as Linux's /proc shows them. Only the user's own processes can be looked into,
/// which are the only ones whose windows Quillon types into.
class ProcProcesses final : public Processes
{
public:
    [[nodiscard]] bool runsTerminal(qint64 pid) override;
};

} // namespace quillon::host
