#!/usr/bin/env bash
# Fuzzes the SQL parser, renderer and walker with libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer (leaks included). Not part of the normal build.
#
#   bash scripts/fuzz_sql.sh [seconds] [options] [-- libFuzzer flags...]
#
#   seconds       how long to fuzz (default 600; 0 builds and replays the seeds only)
#   --jobs N      run N fuzzing processes in parallel (default 1)
#   --merge       afterwards, minimise the seed corpus together with what the run found
#                 and write the result back to fuzz/corpus/sql
#   --seed        rebuild the seed corpus from the test corpus (one file per statement)
#                 before the run
#   --no-install  never install clang; exit 0 with a notice when it is missing
#   --random-seed N
#                 start libFuzzer's random number generator at N, so that a run on
#                 the same code and seeds tries the same inputs in the same order
#                 (default: a new random seed each run)
#   --quiet       keep libFuzzer's output in build/fuzz/fuzz.log; print a summary, or
#                 the log's end when the run fails
#
# It builds build/fuzz/sql_fuzz from fuzz/sql_fuzz.cpp and sql/*.cpp with clang and
# -fsanitize=fuzzer,address,undefined, installing clang and libFuzzer with apt-get when
# they are missing, and fuzzes a working copy of fuzz/corpus/sql in
# build/fuzz/corpus, so the committed seeds change only with --merge. A failing input
# is written to build/fuzz/artifacts/ and the script exits non-zero; replay it with
# build/fuzz/sql_fuzz <file>.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

seconds=600
jobs=1
merge=0
seed=0
install=1
quiet=0
random_seed=""
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --merge) merge=1; shift ;;
    --seed) seed=1; shift ;;
    --no-install) install=0; shift ;;
    --random-seed) random_seed="$2"; shift 2
      case "$random_seed" in ''|*[!0-9]*|0) echo "fuzz_sql: --random-seed takes a positive number" >&2; exit 2 ;; esac ;;
    --quiet) quiet=1; shift ;;
    --) shift; extra=("$@"); break ;;
    [0-9]*) seconds="$1"; shift ;;
    *) echo "fuzz_sql: unknown argument $1" >&2; exit 2 ;;
  esac
done

out="$root/build/fuzz"
seeds="$root/fuzz/corpus/sql"
mkdir -p "$out"

name=fuzz_sql
source "$root/scripts/fuzz_clang.sh"

# The target: the parser's sources and the fuzz entry, rebuilt when any changed.
binary="$out/sql_fuzz"
sources=(fuzz/sql_fuzz.cpp sql/*.cpp)
if [ ! -x "$binary" ] || [ -n "$(find fuzz sql platform/base -newer "$binary" \( -name '*.cpp' -o -name '*.hpp' \) -not -path '*/tests/*' | head -1)" ]; then
  echo "fuzz_sql: building $binary with $cxx"
  "$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I "$root" "${sources[@]}" -o "$binary"
fi

# The seeds: one file per statement of the test corpus, named by its content.
if [ "$seed" -eq 1 ]; then
  mkdir -p "$seeds"
  python3 - "$root/sql/tests/data/corpus" "$seeds" <<'PY'
import hashlib, pathlib, re, sys
src, dst = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
for path in sorted(src.rglob("*.sql")):
    text = path.read_text()
    # Statements end at a ";" at the end of a line (the corpus writes them so).
    for part in re.split(r";[ \t]*\n", text):
        if part.strip() and not all(l.strip().startswith("--") or not l.strip() for l in part.splitlines()):
            data = part.strip().encode() + b"\n"
            (dst / hashlib.sha1(data).hexdigest()).write_bytes(data)
PY
fi

work="$out/corpus"
rm -rf "$work"
mkdir -p "$work" "$out/artifacts"
cp "$seeds"/* "$work"/ 2>/dev/null || true

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
flags=(-dict="$root/fuzz/sql.dict" -timeout=10 -rss_limit_mb=2048 -max_len=16384
       -artifact_prefix="$out/artifacts/" -print_final_stats=1)

run=("$binary" "${flags[@]}")
if [ "$seconds" -eq 0 ]; then
  echo "fuzz_sql: replaying $(ls "$work" | wc -l) seeds"
  run+=(-runs=0)
else
  echo "fuzz_sql: fuzzing for ${seconds}s with $jobs job(s) on $(ls "$work" | wc -l) seeds"
  run+=(-max_total_time="$seconds")
  [ "$jobs" -gt 1 ] && run+=(-fork="$jobs")
  if [ -n "$random_seed" ]; then run+=(-seed="$random_seed"); fi
fi
run+=("${extra[@]}" "$work")
if [ "$quiet" -eq 1 ]; then
  if ! "${run[@]}" >"$out/fuzz.log" 2>&1; then
    tail -n 60 "$out/fuzz.log" >&2
    echo "fuzz_sql: failed; the failing input is in $out/artifacts/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$out/fuzz.log" || true
else
  "${run[@]}"
fi

if [ "$merge" -eq 1 ]; then
  merged="$out/merged"
  rm -rf "$merged"
  mkdir -p "$merged"
  "$binary" "${flags[@]}" -merge=1 "$merged" "$seeds" "$work"
  rm -rf "$seeds"
  mv "$merged" "$seeds"
  echo "fuzz_sql: seed corpus now $(ls "$seeds" | wc -l) files, $(du -sh "$seeds" | cut -f1)"
fi
