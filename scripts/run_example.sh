#!/usr/bin/env bash
# Builds and installs the module if needed, then evaluates the example project.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
venv="${VESK_VENV:-$root/.venv}"
export PATH="$venv/bin:$PATH"
if ! python -c 'import _vesk_native' >/dev/null 2>&1 || [ "${VESK_REBUILD:-0}" = 1 ]; then
  python -m pip install -q --no-build-isolation .
fi
python -c 'import _vesk_native; print("vesk native module, API version", _vesk_native.API_VERSION)'
