#!/usr/bin/env bash
# Installs what is missing, builds Quillon in release mode and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/bootstrap.sh
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake --preset release
cmake --build --preset release
exec build/release/src/host/quillon "$@"
