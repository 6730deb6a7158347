#include "threadspinning.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace quillon::host {

namespace {

// Rounds a worker thread of the local model spins before it sleeps: on a quiet machine as fast as
// libgomp's default, and the waiting no longer starves a late thread on a busy one.
constexpr const char *boundedSpinCount = "10000";

} // namespace

void restartWithBoundedThreadSpinning(char **argv)
{
    if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT"))
        return;
    // The real path, not /proc/self/exe: the kernel names the process after the file it runs.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    setenv("GOMP_SPINCOUNT", boundedSpinCount, 1);
    execv(program.c_str(), argv);
    // Still here: the file was replaced or removed since it started; run with libgomp's default.
    unsetenv("GOMP_SPINCOUNT");
}

} // namespace quillon::host
