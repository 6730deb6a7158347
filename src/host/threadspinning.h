#pragma once

namespace quillon::host {

/// Starts the program again, once, with a bounded spin count for the OpenMP runtime, unless the
/// user has chosen how its threads wait (OMP_WAIT_POLICY or GOMP_SPINCOUNT). llama.cpp's threads
/// meet at hundreds of barriers per token, and libgomp by default spins about 300,000 rounds at
/// each before sleeping: when another program holds one of the cores, the waiting thread burns the
/// time the late one needs to arrive. libgomp reads its settings while it loads, before main, so
/// they can only be given to a fresh image. Returns when nothing needs to change or the program
/// cannot be started again. Call first in main.
void restartWithBoundedThreadSpinning(char **argv);

} // namespace quillon::host
