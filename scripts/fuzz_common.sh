# Sourced by the fuzzing scripts: their shared options and the run of one target.
# Needs `name` (the script's name for messages); a script that rebuilds its seeds sets
# `seed=0` before parsing, and only then is --seed accepted.

# The options and their defaults (each script's header says what they do).
seconds=600
jobs=1
merge=0
install=1
quiet=0
random_seed=""
extra=()
parse_fuzz_options() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --jobs) jobs="$2"; shift 2 ;;
      --merge) merge=1; shift ;;
      --seed)
        [ -n "${seed:-}" ] || { echo "$name: unknown argument $1" >&2; exit 2; }
        seed=1; shift ;;
      --no-install) install=0; shift ;;
      --random-seed) random_seed="$2"; shift 2
        case "$random_seed" in ''|*[!0-9]*|0) echo "$name: --random-seed takes a positive number" >&2; exit 2 ;; esac ;;
      --quiet) quiet=1; shift ;;
      --) shift; extra=("$@"); break ;;
      [0-9]*) seconds="$1"; shift ;;
      *) echo "$name: unknown argument $1" >&2; exit 2 ;;
    esac
  done
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

# fuzz_target WHAT: fuzzes a working copy of `seeds` in `work` with `binary` and its
# libFuzzer `flags` for `seconds` (0 replays the seeds only), and with --merge folds
# what it found back into `seeds`. WHAT names the target in messages, in the --quiet
# log (`out`/WHAT.log) and in the merge folder; empty where a script has one target.
fuzz_target() {
  local what="$1"
  local log="$out/${what:-fuzz}.log" merged="$out/merged${what:+-$what}"
  rm -rf "$work"
  mkdir -p "$work" "$out/artifacts"
  cp "$seeds"/* "$work"/ 2>/dev/null || true
  local run=("$binary" "${flags[@]}")
  if [ "$seconds" -eq 0 ]; then
    echo "$name: ${what:+$what: }replaying $(ls "$work" | wc -l) seeds"
    run+=(-runs=0)
  else
    echo "$name: ${what:+$what: }fuzzing for ${seconds}s with $jobs job(s) on $(ls "$work" | wc -l) seeds"
    run+=(-max_total_time="$seconds")
    if [ "$jobs" -gt 1 ]; then run+=(-fork="$jobs"); fi
    if [ -n "$random_seed" ]; then run+=(-seed="$random_seed"); fi
  fi
  run+=("${extra[@]}" "$work")
  if [ "$quiet" -eq 1 ]; then
    if ! "${run[@]}" >"$log" 2>&1; then
      tail -n 60 "$log" >&2
      echo "$name: ${what:+$what }failed; the failing input is in $out/artifacts/" >&2
      exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" | sed "s/^/${what:+$what: }/" || true
  else
    "${run[@]}"
  fi

  if [ "$merge" -eq 1 ]; then
    rm -rf "$merged"
    mkdir -p "$merged"
    "$binary" "${flags[@]}" -merge=1 "$merged" "$seeds" "$work"
    rm -rf "$seeds"
    mv "$merged" "$seeds"
    echo "$name: ${what:+$what }seed corpus now $(ls "$seeds" | wc -l) files, $(du -sh "$seeds" | cut -f1)"
  fi
}
