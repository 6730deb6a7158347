#!/usr/bin/env bash
# Makes the pretrained models the real-model tests run on available in a cache outside the build
# folder, so a machine downloads and converts each one once:
#   <cache>/<name>.gguf     a link to the converted file, named after the weights' digest
#   <cache>/<name>.refused  one line saying why the model could not be had (the tests skip on it)
# The cache is $QUILLON_TEST_MODELS, or ~/.cache/quillon-test-models. The converter's Python
# packages go into a virtual environment inside the cache, never into the system.
# Usage: preparemodels.sh <llama.cpp source tree> <name>=<Hugging Face repo>...
set -uo pipefail

llama_dir=$1; shift
cache=${QUILLON_TEST_MODELS:-${XDG_CACHE_HOME:-$HOME/.cache}/quillon-test-models}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

venv="$cache/venv"
if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import numpy, huggingface_hub, yaml, tqdm' 2>/dev/null; then
  rm -rf "$venv"
  if ! python3 -m venv "$venv" || ! "$venv/bin/pip" install --quiet numpy huggingface_hub pyyaml tqdm requests; then
    rm -rf "$venv"
    for spec in "$@"; do echo "no Python environment for the model converter" > "$cache/${spec%%=*}.refused"; done
    exit 0
  fi
fi

export HF_HUB_CACHE="$cache/hub" PYTHONPATH="$llama_dir/gguf-py"
for spec in "$@"; do
  name=${spec%%=*} repo=${spec#*=}
  rm -f "$cache/$name.refused"
  if out=$("$venv/bin/python" "$here/preparemodel.py" "$repo" "$cache" 2>"$cache/$name.log"); then
    ln -sfn "$out" "$cache/$name.gguf"
    echo "$name: $out"
  else
    rm -f "$cache/$name.gguf"
    tail -n 1 "$cache/$name.log" > "$cache/$name.refused"
    echo "$name: $(cat "$cache/$name.refused")"
  fi
done
