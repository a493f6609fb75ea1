# Sourced by setup.sh and fuzz_clang.sh: apt-get as root (through sudo for another user),
# waiting for the package locks that another apt-get or dpkg holds. Defines functions only.
#
#   vesk_apt_get ARGS...   apt-get ARGS, non-interactive; a lock held elsewhere is waited
#                          for, up to 10 minutes, before the run fails
#
# apt-get waits for dpkg's own lock through DPkg::Lock::Timeout, but fails at once on the
# package lists' lock (apt-get update) and the download folder's: a run that failed on a
# lock is tried again every 5 seconds until the same 10 minutes have passed.

vesk_apt_lock_seconds=600

vesk_apt_get() {
  local sudo_cmd="" err status locked waited=0
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  while :; do
    status=0
    # env after sudo: sudo drops the caller's environment. apt-get's messages in English,
    # since a lock is recognised by its message. They are kept in a variable, not in a
    # temporary file that a run stopped during the wait would leave behind; apt-get's
    # standard output passes through descriptor 3.
    { err="$($sudo_cmd env DEBIAN_FRONTEND=noninteractive LC_ALL=C \
      apt-get -o DPkg::Lock::Timeout="$vesk_apt_lock_seconds" "$@" 2>&1 >&3 3>&-)" || status=$?; } 3>&1
    locked=0
    case "$err" in "E: Could not get lock"*|*$'\n'"E: Could not get lock"*) locked=1 ;; esac
    if [ "$status" -ne 0 ] && [ "$waited" -lt "$vesk_apt_lock_seconds" ] && [ "$locked" -eq 1 ]; then
      [ "$waited" -gt 0 ] || echo "apt-get: another package manager holds a lock; waiting up to $vesk_apt_lock_seconds s" >&2
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    [ -z "$err" ] || printf '%s\n' "$err" >&2
    return "$status"
  done
}
