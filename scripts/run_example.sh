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
# Build when the module is missing or older than any of its sources, so a checkout that
# moved on never evaluates with a stale engine.
module="$(python -c 'import _vesk_native; print(_vesk_native.__file__)' 2>/dev/null || true)"
if [ -z "$module" ] || [ "${VESK_REBUILD:-0}" = 1 ] || [ -n "$(find CMakeLists.txt pyproject.toml cmake platform policy sql src \
    -newer "$module" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.inc' -o -name '*.txt' -o -name '*.cmake' -o -name '*.toml' -o -name '*.pyi' \) \
    -print -quit 2>/dev/null)" ]; then
  bash scripts/install_module.sh
fi
project="examples/shop"
# evaluate.py exits 1 when it finds faults, and the example has some on purpose; only
# a failure to evaluate (2) ends the job.
evaluate() {
  local status=0
  python examples/evaluate.py "$@" || status=$?
  [ "$status" -le 1 ] || exit "$status"
}
rm -rf "$project/target/vesk-cache"
echo "== first run (empty cache) =="
evaluate "$project"
echo
echo "== second run (nothing changed) =="
evaluate "$project"
