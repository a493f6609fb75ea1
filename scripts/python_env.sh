# Sourced by setup.sh and install_module.sh: finds a Python 3.12 or newer and keeps the
# project's venv on one. Defines functions only.
#
#   vesk_python_version PY    prints PY's "major.minor", or fails when PY does not run
#   vesk_python_ok PY         succeeds when PY runs and is 3.12 or newer
#   vesk_find_python          prints the first suitable interpreter, or fails
#   vesk_no_python_line       the one line that says what to install
#   vesk_venv_state VENV      prints "absent", "ok" (made by a Python 3.12 or newer),
#                             "stale" (made by an older interpreter, or by one that no
#                             longer runs: to be made again) or "alien" (in the way, no venv)
#   vesk_venv_maker VENV      what made a venv, for a message: "Python 3.11", or "an
#                             interpreter that no longer runs"
#
# Where it looks, in order: $VESK_PYTHON when set; python3.13, python3.12 and python3
# (and any newer python3.N) on PATH; pyenv's installed versions ($PYENV_ROOT, else
# `pyenv root`, else ~/.pyenv), newest first. A pyenv shim for a version that is
# installed but not selected fails to run and is passed over; the version itself is
# then found under pyenv's root.

vesk_min_python="3.12"

vesk_python_version() {
  "$1" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null
}

vesk_python_ok() {
  "$1" -c 'import sys; sys.exit(0 if sys.version_info >= (3, 12) else 1)' >/dev/null 2>&1
}

_vesk_python_candidates() {
  [ -n "${VESK_PYTHON:-}" ] && echo "$VESK_PYTHON"
  local name minor
  for minor in 19 18 17 16 15 14 13 12; do
    name="python3.$minor"
    command -v "$name" 2>/dev/null || true
  done
  command -v python3 2>/dev/null || true
  local pyenv_root="${PYENV_ROOT:-}"
  if [ -z "$pyenv_root" ] && command -v pyenv >/dev/null 2>&1; then
    pyenv_root="$(pyenv root 2>/dev/null || true)"
  fi
  [ -z "$pyenv_root" ] && pyenv_root="$HOME/.pyenv"
  if [ -d "$pyenv_root/versions" ]; then
    local version
    # Plain CPython releases (3.12.1, 3.13.0), newest first; not 3.13t or other builds.
    for version in $(ls "$pyenv_root/versions" 2>/dev/null | grep -E '^3\.[0-9]+\.[0-9]+$' | sort -t. -k1,1nr -k2,2nr -k3,3nr); do
      [ -x "$pyenv_root/versions/$version/bin/python3" ] && echo "$pyenv_root/versions/$version/bin/python3"
    done
  fi
}

vesk_find_python() {
  local candidate
  while IFS= read -r candidate; do
    [ -n "$candidate" ] || continue
    if vesk_python_ok "$candidate"; then
      echo "$candidate"
      return 0
    fi
  done < <(_vesk_python_candidates)
  return 1
}

vesk_no_python_line() {
  local found=""
  local python3_path
  python3_path="$(command -v python3 2>/dev/null || true)"
  if [ -n "$python3_path" ]; then
    found="$(vesk_python_version "$python3_path" || true)"
    found=" (python3 on PATH is ${found:-not runnable})"
  else
    found=" (no python3 on PATH)"
  fi
  echo "vesk needs Python $vesk_min_python or newer and found none$found: install one (Debian 13 or Ubuntu 24.04: apt-get install python3 python3-venv; elsewhere pyenv install 3.12 or python.org), or set VESK_PYTHON to its path, then run again"
}

vesk_venv_state() {
  local venv="$1"
  if [ ! -e "$venv" ]; then
    echo absent
  elif vesk_python_ok "$venv/bin/python"; then
    echo ok
  elif [ -f "$venv/pyvenv.cfg" ]; then
    echo stale
  else
    echo alien
  fi
}

vesk_venv_maker() {
  local old
  old="$(vesk_python_version "$1/bin/python" || true)"
  echo "${old:+Python }${old:-an interpreter that no longer runs}"
}
