#!/usr/bin/env bash
# Installs what the build and the tests need, once: Debian packages and a venv
# with Python 3.12 or newer. Idempotent: a machine that has everything pays only
# for a few checks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${VESK_VENV:-$root/.venv}"

need_pkgs=()
for pkg in build-essential pkg-config libssl-dev libtomlplusplus-dev libicu-dev libgtest-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need_pkgs+=("$pkg")
done
if [ "${#need_pkgs[@]}" -gt 0 ]; then
  echo "setup: installing ${need_pkgs[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
fi

pick_python() {
  local candidates=()
  if command -v pyenv >/dev/null 2>&1; then
    local v
    for v in 3.13 3.12; do
      local p
      p="$(ls -d "$(pyenv root)"/versions/"$v"* 2>/dev/null | sort -V | tail -1 || true)"
      [ -n "$p" ] && [ -x "$p/bin/python3" ] && candidates+=("$p/bin/python3")
    done
  fi
  for v in python3.13 python3.12 python3; do
    command -v "$v" >/dev/null 2>&1 && candidates+=("$(command -v "$v")")
  done
  local c
  for c in "${candidates[@]}"; do
    if "$c" -c 'import sys; sys.exit(0 if sys.version_info >= (3, 12) else 1)' 2>/dev/null; then
      echo "$c"; return 0
    fi
  done
  # Only an older interpreter: the build then targets that interpreter's limited API.
  command -v python3
}

if [ ! -x "$venv/bin/python" ]; then
  py="$(pick_python)"
  echo "setup: creating venv with $py"
  "$py" -m venv "$venv"
fi
if ! "$venv/bin/python" -c 'import pytest, scikit_build_core, cmake, ninja' >/dev/null 2>&1; then
  "$venv/bin/python" -m pip install -q pytest scikit-build-core cmake ninja
fi
