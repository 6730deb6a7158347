#!/usr/bin/env bash
# Installs what is missing, builds Quillon with its tests, and runs every test.
# Extra arguments go to ctest, e.g. `scripts/test.sh -L unit` or `scripts/test.sh -R Database`.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

preset=${QUILLON_PRESET:-debug}
scripts/bootstrap.sh
# Compiled objects are shared between clones of the project: llama.cpp is compiled once.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake --preset "$preset"
cmake --build --preset "$preset"

# Tests get their own private runtime folder and session bus, never the user's; the bus starts
# only the tests' own services, never the desktop services installed on the machine.
export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
dbus-run-session --config-file=tests/support/dbus/session.conf -- ctest --preset "$preset" "$@"
