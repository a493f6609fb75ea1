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
#   vesk_make_venv PY VENV    makes VENV with PY beside it and renames it into place
#                             when whole, replacing the venv there; an interrupted or
#                             failed run leaves VENV as it was and nothing beside it
#   vesk_venv_clear_leftovers VENV
#                             removes what a run killed outright left beside VENV, and
#                             puts back the old venv it had moved aside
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

# The folders of one vesk_make_venv run: the new venv while it is made, and the old one
# for the moment between the two renames. Both end in the run's PID, so that a later run
# tells a killed run's leftovers from those of a run still going.
_vesk_venv_target=""
_vesk_venv_new=""
_vesk_venv_old=""

# The EXIT trap of vesk_make_venv (INT and TERM exit through it): removes the venv being
# made; the old venv goes back in place when the new one had not yet taken it. A second
# Ctrl-C cannot stop it halfway.
_vesk_venv_undo() {
  trap '' INT TERM
  rm -rf "$_vesk_venv_new"
  if [ -e "$_vesk_venv_old" ]; then
    if [ -e "$_vesk_venv_target" ]; then
      rm -rf "$_vesk_venv_old"
    else
      mv -T "$_vesk_venv_old" "$_vesk_venv_target"
    fi
  fi
}

# A venv's activation scripts, its pip launchers and pyvenv.cfg hold the path of the
# folder it was made in: they are pointed at the folder it is renamed to.
_vesk_venv_retarget() {
  "$1" - "$2" "$3" <<'PY'
import os
import sys

made, final = (os.fsencode(arg) for arg in sys.argv[1:])
bin_dir = os.path.join(made, b"bin")
for path in [os.path.join(made, b"pyvenv.cfg")] + [os.path.join(bin_dir, name) for name in os.listdir(bin_dir)]:
    if os.path.islink(path) or not os.path.isfile(path):
        continue
    with open(path, "rb") as file:
        data = file.read()
    if made in data:
        with open(path, "wb") as file:
            file.write(data.replace(made, final))
PY
}

vesk_make_venv() {
  _vesk_venv_target="$2"
  _vesk_venv_new="$2.new-$$"
  _vesk_venv_old="$2.old-$$"
  trap _vesk_venv_undo EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  local status=0
  rm -rf "$_vesk_venv_new"
  # The prompt that activation shows is the final folder's name, not the new one's.
  { "$1" -m venv --prompt "${_vesk_venv_target##*/}" "$_vesk_venv_new" &&
    _vesk_venv_retarget "$1" "$_vesk_venv_new" "$_vesk_venv_target" &&
    { [ ! -e "$_vesk_venv_target" ] || mv -T "$_vesk_venv_target" "$_vesk_venv_old"; } &&
    mv -T "$_vesk_venv_new" "$_vesk_venv_target"; } || status=1
  _vesk_venv_undo
  trap - EXIT INT TERM
  return "$status"
}

# A venv that works: its Python 3.12 or newer runs and has pip.
_vesk_venv_whole() {
  "$1/bin/python" -c 'import sys, pip; sys.exit(0 if sys.version_info >= (3, 12) else 1)' >/dev/null 2>&1
}

# Beside VENV, a run killed outright may have left the venv it was making
# (VENV.new-PID), removed here, or the old venv it had moved aside (VENV.old-PID, or
# VENV.replaced-PID while a new venv was made in VENV's own place), which goes back in
# place unless a whole venv took it. Folders of a run still going (its PID alive) stay.
vesk_venv_clear_leftovers() {
  local venv="$1" leftover pid
  for leftover in "$venv".new-* "$venv".old-* "$venv".replaced-*; do
    [ -e "$leftover" ] || continue
    pid="${leftover##*-}"
    case "$pid" in ''|*[!0-9]*) continue ;; esac
    ! kill -0 "$pid" 2>/dev/null || continue
    case "$leftover" in
      "$venv".new-*)
        echo "setup: removing $leftover, a venv that a stopped run had begun"
        rm -rf "$leftover" ;;
      *)
        if _vesk_venv_whole "$venv"; then
          rm -rf "$leftover"
        else
          echo "setup: putting back $venv from $leftover, where a stopped run had moved it"
          rm -rf "$venv"
          mv -T "$leftover" "$venv"
        fi ;;
    esac
  done
}
