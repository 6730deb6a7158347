#!/usr/bin/env bash
# Builds the fuzz targets with clang in a build folder of their own and runs the step parser
# fuzzer for a bounded time on a scratch copy of the seed corpus, so the inputs it discovers
# never land in the source tree.
#   fuzz/run-fuzzer.sh <work folder> [seconds]      (seconds: default 30, or QUILLON_FUZZ_SECONDS)
# Exit code 77 means clang++-14 is missing and nothing ran.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=${1:?usage: run-fuzzer.sh <work folder> [seconds]}
seconds=${2:-${QUILLON_FUZZ_SECONDS:-30}}

cxx=${QUILLON_FUZZ_CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null; then
  echo "run-fuzzer: $cxx not found (scripts/bootstrap.sh installs it); skipping"
  exit 77
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
build="$work/fuzz-clang"
# Objects are shared between clones of the project, as in scripts/test.sh.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$here/.." && pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here/clang" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
fi
cmake --build "$build" --target fuzz_step_parser --parallel 2

corpus="$work/corpus/step_parser"
artifacts="$work/artifacts/"
rm -rf "$corpus"
mkdir -p "$corpus" "$artifacts"
cp "$here"/corpus/step_parser/* "$corpus"/

echo "run-fuzzer: fuzzing the step parser for ${seconds}s; a failing input is saved under $artifacts"
# libFuzzer reports a finding with exit code 77 by default, which CTest would take for the skip
# code, so findings exit with 1.
exec "$build/fuzz_step_parser" \
  -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -error_exitcode=1 -timeout_exitcode=1 \
  -dict="$here/step_parser.dict" -artifact_prefix="$artifacts" -print_final_stats=1 \
  "$corpus"
