#!/usr/bin/env bash
# Renders every screen in each colour set to PNG files, offscreen, into build/screenshots
# (or the folder given as the first argument).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

out=$(realpath -m "${1:-build/screenshots}")
scripts/bootstrap.sh
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake --preset debug
cmake --build --preset debug
mkdir -p "$out"
QUILLON_SCREENSHOT_DIR=$out ctest --preset debug -L screenshots
echo "Screens written to $out"
