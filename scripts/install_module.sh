#!/usr/bin/env bash
# Builds the _vesk_native module and installs it into the venv first on PATH (else the
# project's venv, .venv or $VESK_VENV), saying what it does, since on a fresh machine
# the C++ build takes a minute or two. pip's whole output is kept in
# build/pip-install.log and shown in full when it fails. The last line says where the
# module lives and how to run it.
#
#   bash scripts/install_module.sh [pip options...]
#
# The build folder is build/dev, the one scripts/test.sh builds its tests in, so the
# example and the tests compile the libraries once between them (pass
# `-C build-dir=...` to build elsewhere). $VESK_JOBS or $CMAKE_BUILD_PARALLEL_LEVEL
# caps the compile jobs.
set -euo pipefail
caller_dir="$PWD"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/python_env.sh
venv="${VESK_VENV:-$root/.venv}"

python="$(command -v python 2>/dev/null || true)"
if [ -z "$python" ] || ! vesk_python_ok "$python"; then
  if vesk_python_ok "$venv/bin/python"; then
    python="$venv/bin/python"
  else
    echo "install: no Python $vesk_min_python or newer to install into (python on PATH is ${python:-missing}); run bash scripts/setup.sh first" >&2
    exit 1
  fi
fi
if [ -n "${VESK_JOBS:-}" ]; then
  export CMAKE_BUILD_PARALLEL_LEVEL="$VESK_JOBS"
fi

build_dir=(-C build-dir=build/dev)
for arg in "$@"; do
  case "$arg" in build-dir=*|--config-settings=build-dir=*) build_dir=() ;; esac
done

mkdir -p build
log="build/pip-install.log"
echo "install: building the _vesk_native module (C++20, through pip and CMake) and installing it;"
echo "install: a first build takes a minute or two, a rebuild after small changes a few seconds"
start=$SECONDS
if ! "$python" -m pip install --no-build-isolation "${build_dir[@]}" "$@" . >"$log" 2>&1; then
  cat "$log" >&2
  echo "install: building or installing _vesk_native failed; pip's output above is also in $log" >&2
  # A missing system library: its line again, last, where it cannot be missed.
  sed -n 's/^ *\(vesk needs .*\)$/install: \1/p' "$log" | head -1 >&2
  exit 1
fi
echo "install: _vesk_native installed ($((SECONDS - start)) s)"
# Last, where the module is and how to reach it: a python3 outside the venv finds none.
# The venv is named as seen from the folder the script was started in.
prefix="$("$python" -c 'import sys; print(sys.prefix if sys.prefix != sys.base_prefix else "")')"
if [ -n "$prefix" ]; then
  case "$prefix" in
    "$caller_dir") prefix=. ;;
    "$caller_dir"/*) prefix="${prefix#"$caller_dir"/}" ;;
  esac
  echo "install: the module lives in the venv $prefix: run $prefix/bin/python -c 'import _vesk_native', or activate the venv first (source $prefix/bin/activate)"
else
  echo "install: the module is installed for $python: run $python -c 'import _vesk_native'"
fi
