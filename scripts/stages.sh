# Sourced by test.sh: a heading for each stage of a long run, its steps' output kept in
# log files, and one closing line that says which stages passed, how long each took,
# and the one that failed, if any.
#
#   begin_stage NAME WHAT   ends the stage before (it passed) and prints
#                           "==== test: NAME: WHAT ===="
#   run_logged [--omit REGEX] LOG COMMAND...
#                           runs COMMAND with its output in $vesk_logs/LOG.log and
#                           prints nothing when it succeeds; when it fails, prints the
#                           log (without the lines that match REGEX, progress and
#                           passing tests) and the log's path, and returns its status
#   show_warnings WHAT LOG...
#                           prints the compiler warnings in the LOGs, each with the lines
#                           that go with it, after one line "WHAT: N compiler warnings
#                           (LOG...):", or one line "WHAT: no compiler warnings"
#   stages_summary          for an EXIT trap: "==== test: all N stages passed in S s
#                           (NAME S s, ...) ====", or "==== test: FAILED in NAME (exit
#                           status C) after S s; passed before it: NAME S s, ... ===="

vesk_stages=()
vesk_stage=""
vesk_stage_began=$SECONDS
vesk_run_began=$SECONDS
vesk_logs="${vesk_logs:-build/logs}"

# ninja's progress lines, and ctest's lines for a test that starts or passes.
vesk_ninja_progress='^\[[0-9]+/[0-9]+\] '
vesk_ctest_progress='^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'

begin_stage() {
  [ -z "$vesk_stage" ] || vesk_stages+=("$vesk_stage $((SECONDS - vesk_stage_began)) s")
  vesk_stage="$1"
  vesk_stage_began=$SECONDS
  printf '\n==== test: %s: %s ====\n' "$1" "$2"
}

run_logged() {
  local omit=""
  if [ "$1" = --omit ]; then
    omit="$2"
    shift 2
  fi
  local name="$1" log="$vesk_logs/$1.log" status=0
  shift
  mkdir -p "$vesk_logs"
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || return 0
  if [ -n "$omit" ]; then
    grep -Ev "$omit" "$log" || true
    echo "test: $name failed (exit status $status); its log is above without progress and passing tests, and whole in $log"
  else
    cat "$log"
    echo "test: $name failed (exit status $status); its log, above, is kept in $log"
  fi
  return "$status"
}

# A diagnostic's first line: GCC's and clang's "file:line:column: warning: ...", the
# linker's "ld: warning: ...", CMake's "CMake Warning ...".
vesk_warning_line='(^|: )warning: |^CMake Warning'

show_warnings() {
  local what="$1" log logs=() count
  shift
  # A log that a step did not write (nothing to build) has no warnings.
  for log; do [ ! -f "$log" ] || logs+=("$log"); done
  count=0
  [ "${#logs[@]}" -eq 0 ] || count="$(cat "${logs[@]}" | grep -cE "$vesk_warning_line" || true)"
  if [ "$count" -eq 0 ]; then
    echo "$what: no compiler warnings"
    return 0
  fi
  local plural=s
  [ "$count" -ne 1 ] || plural=""
  echo "$what: $count compiler warning$plural (${logs[*]}):"
  # Every line but the build's progress and CMake's and ninja's own reports: the
  # warnings with their context and notes.
  cat "${logs[@]}" | grep -Ev "$vesk_ninja_progress|^-- |^ninja: " || true
}

stages_summary() {
  local status=$? passed="" item
  [ "$status" -ne 0 ] || [ -z "$vesk_stage" ] || vesk_stages+=("$vesk_stage $((SECONDS - vesk_stage_began)) s")
  for item in "${vesk_stages[@]}"; do passed+="${passed:+, }$item"; done
  if [ "$status" -eq 0 ]; then
    printf '\n==== test: all %d stages passed in %d s (%s) ====\n' "${#vesk_stages[@]}" \
      "$((SECONDS - vesk_run_began))" "$passed"
  else
    printf '\n==== test: FAILED in %s (exit status %d) after %d s%s ====\n' "${vesk_stage:-set-up}" "$status" \
      "$((SECONDS - vesk_run_began))" "${passed:+; passed before it: $passed}"
  fi
  return "$status"
}
