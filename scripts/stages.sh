# Sourced by test.sh: a heading for each stage of a long run, and one closing line that
# says which stages passed, how long each took, and the one that failed, if any.
#
#   begin_stage NAME WHAT   ends the stage before (it passed) and prints
#                           "==== test: NAME: WHAT ===="
#   stages_summary          for an EXIT trap: "==== test: all N stages passed in S s
#                           (NAME S s, ...) ====", or "==== test: FAILED in NAME (exit
#                           status C) after S s; passed before it: NAME S s, ... ===="

vesk_stages=()
vesk_stage=""
vesk_stage_began=$SECONDS
vesk_run_began=$SECONDS

begin_stage() {
  [ -z "$vesk_stage" ] || vesk_stages+=("$vesk_stage $((SECONDS - vesk_stage_began)) s")
  vesk_stage="$1"
  vesk_stage_began=$SECONDS
  printf '\n==== test: %s: %s ====\n' "$1" "$2"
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
