#!/usr/bin/env bash
# Builds a fuzz target with clang in a build folder of its own and runs it for a bounded time on
# a scratch copy of its seed corpus, so the inputs it discovers never land in the source tree.
#   fuzz/run-fuzzer.sh <work folder> [seconds] [target]
# seconds: default 30, or QUILLON_FUZZ_SECONDS (an empty argument takes the default);
# target: step_parser (default), import_readers or callback_request.
# Exit code 77 means clang++-14 is missing and nothing ran.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=${1:?usage: run-fuzzer.sh <work folder> [seconds]}
seconds=${2:-${QUILLON_FUZZ_SECONDS:-30}}
target=${3:-step_parser}
case "$target" in
  step_parser) options=(-max_len=4096 -dict="$here/step_parser.dict") ;;
  import_readers) options=(-max_len=8192) ;;
  callback_request) options=(-max_len=16384 -dict="$here/callback_request.dict") ;;
  *) echo "run-fuzzer: unknown target $target" >&2; exit 2 ;;
esac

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
cmake --build "$build" --target "fuzz_$target" --parallel 2

corpus="$work/corpus/$target"
artifacts="$work/artifacts/"
rm -rf "$corpus"
mkdir -p "$corpus" "$artifacts"
cp "$here"/corpus/"$target"/* "$corpus"/

echo "run-fuzzer: fuzzing $target for ${seconds}s; a failing input is saved under $artifacts"
# libFuzzer reports a finding with exit code 77 by default, which CTest would take for the skip
# code, so findings exit with 1.
exec "$build/fuzz_$target" \
  -max_total_time="$seconds" "${options[@]}" -rss_limit_mb=2048 -error_exitcode=1 -timeout_exitcode=1 \
  -artifact_prefix="$artifacts" -print_final_stats=1 \
  "$corpus"
