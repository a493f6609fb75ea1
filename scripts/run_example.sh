#!/usr/bin/env bash
# The main job: builds and installs the module if needed, then evaluates the example
# project twice through _vesk_native. The first run starts from an empty cache; the
# second finds every model's result in the cache.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
venv="${VESK_VENV:-$root/.venv}"
export PATH="$venv/bin:$PATH"
if ! python -c 'import _vesk_native' >/dev/null 2>&1 || [ "${VESK_REBUILD:-0}" = 1 ]; then
  bash scripts/install_module.sh
fi
project="examples/shop"
rm -rf "$project/target/vesk-cache"
echo "== first run (empty cache) =="
python examples/evaluate.py "$project" --json
echo
echo "== second run (nothing changed) =="
python examples/evaluate.py "$project"
