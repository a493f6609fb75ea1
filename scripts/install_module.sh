#!/usr/bin/env bash
# Builds the _vesk_native module and installs it into the venv first on PATH, saying
# what it does, since on a fresh machine the C++ build takes a minute or two. pip's
# whole output is kept in build/pip-install.log and shown in full when it fails.
#
#   bash scripts/install_module.sh [pip options...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mkdir -p build
log="build/pip-install.log"
echo "install: building the _vesk_native module (C++20, through pip and CMake) and installing it;"
echo "install: a first build takes a minute or two, a rebuild after small changes a few seconds"
start=$SECONDS
if ! python -m pip install --no-build-isolation "$@" . >"$log" 2>&1; then
  cat "$log" >&2
  echo "install: building or installing _vesk_native failed; pip's output above is also in $log" >&2
  exit 1
fi
echo "install: _vesk_native installed ($((SECONDS - start)) s)"
