#!/usr/bin/env bash
# Fuzzes the engine with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# (leaks included). Not part of the normal build.
#
#   bash scripts/fuzz_engine.sh TARGET [seconds] [options] [-- libFuzzer flags...]
#
#   TARGET        request  the request reader and the whole evaluation (fuzz/request_fuzz.cpp)
#                 toml     the project configuration loader (fuzz/toml_fuzz.cpp)
#                 skill    the skill ownership marker (fuzz/skill_fuzz.cpp)
#                 all      the three, one after the other, each for `seconds`
#   seconds       how long to fuzz each target (default 600; 0 builds and replays the
#                 seeds only)
#   --jobs N      run N fuzzing processes in parallel (default 1)
#   --merge       afterwards, minimise the seed corpus together with what the run found
#                 and write the result back to fuzz/corpus/TARGET
#   --no-install  never install clang; exit 0 with a notice when it is missing
#   --random-seed N
#                 start libFuzzer's random number generator at N, so that a run on
#                 the same code and seeds tries the same inputs in the same order
#                 (default: a new random seed each run)
#   --quiet       keep libFuzzer's output in build/fuzz-engine/TARGET.log; print a
#                 summary, or the log's end when the run fails
#
# It configures build/fuzz-engine with clang and VESK_BUILD_FUZZ=ON (every library
# instrumented), builds the target, and fuzzes a working copy of fuzz/corpus/TARGET in
# build/fuzz-engine/corpus/TARGET, so the committed seeds change only with --merge. A
# failing input is written to build/fuzz-engine/artifacts/ and the script exits
# non-zero; replay it with build/fuzz-engine/fuzz/vesk_TARGET_fuzz <file>.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
[ -d "$root/.venv/bin" ] && export PATH="$root/.venv/bin:$PATH"

[ $# -ge 1 ] || { echo "usage: fuzz_engine.sh request|toml|skill|all [seconds] [options]" >&2; exit 2; }
target="$1"
shift
case "$target" in
  request|toml|skill) targets=("$target") ;;
  all) targets=(request toml skill) ;;
  *) echo "fuzz_engine: unknown target $target" >&2; exit 2 ;;
esac

seconds=600
jobs=1
merge=0
install=1
quiet=0
random_seed=""
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --merge) merge=1; shift ;;
    --no-install) install=0; shift ;;
    --random-seed) random_seed="$2"; shift 2
      case "$random_seed" in ''|*[!0-9]*|0) echo "fuzz_engine: --random-seed takes a positive number" >&2; exit 2 ;; esac ;;
    --quiet) quiet=1; shift ;;
    --) shift; extra=("$@"); break ;;
    [0-9]*) seconds="$1"; shift ;;
    *) echo "fuzz_engine: unknown argument $1" >&2; exit 2 ;;
  esac
done

out="$root/build/fuzz-engine"
mkdir -p "$out"
name=fuzz_engine
source "$root/scripts/fuzz_clang.sh"

if [ ! -f "$out/build.ninja" ]; then
  CXX="$cxx" cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DVESK_BUILD_FUZZ=ON -DVESK_BUILD_TESTS=OFF \
    -DVESK_BUILD_BENCH=OFF -DVESK_BUILD_MODULE=OFF >/dev/null
fi
build_targets=()
for t in "${targets[@]}"; do build_targets+=("vesk_${t}_fuzz"); done
echo "fuzz_engine: building ${build_targets[*]} with $cxx"
cmake --build "$out" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}" --target "${build_targets[@]}" >"$out/build.log" 2>&1 ||
  { tail -n 40 "$out/build.log" >&2; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
mkdir -p "$out/artifacts"

for t in "${targets[@]}"; do
  binary="$out/fuzz/vesk_${t}_fuzz"
  seeds="$root/fuzz/corpus/$t"
  work="$out/corpus/$t"
  rm -rf "$work"
  mkdir -p "$work"
  cp "$seeds"/* "$work"/ 2>/dev/null || true
  flags=(-timeout=10 -rss_limit_mb=2048 -max_len=16384 -artifact_prefix="$out/artifacts/$t-" -print_final_stats=1)
  # A target's dictionary, where it has one (fuzz/request.dict: the request's keys and
  # the rule codes).
  [ -f "$root/fuzz/$t.dict" ] && flags+=(-dict="$root/fuzz/$t.dict")
  run=("$binary" "${flags[@]}")
  if [ "$seconds" -eq 0 ]; then
    echo "fuzz_engine: $t: replaying $(ls "$work" | wc -l) seeds"
    run+=(-runs=0)
  else
    echo "fuzz_engine: $t: fuzzing for ${seconds}s with $jobs job(s) on $(ls "$work" | wc -l) seeds"
    run+=(-max_total_time="$seconds")
    [ "$jobs" -gt 1 ] && run+=(-fork="$jobs")
    if [ -n "$random_seed" ]; then run+=(-seed="$random_seed"); fi
  fi
  run+=("${extra[@]}" "$work")
  if [ "$quiet" -eq 1 ]; then
    if ! "${run[@]}" >"$out/$t.log" 2>&1; then
      tail -n 60 "$out/$t.log" >&2
      echo "fuzz_engine: $t failed; the failing input is in $out/artifacts/" >&2
      exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$out/$t.log" | sed "s/^/$t: /" || true
  else
    "${run[@]}"
  fi

  if [ "$merge" -eq 1 ]; then
    merged="$out/merged-$t"
    rm -rf "$merged"
    mkdir -p "$merged"
    "$binary" "${flags[@]}" -merge=1 "$merged" "$seeds" "$work"
    rm -rf "$seeds"
    mv "$merged" "$seeds"
    echo "fuzz_engine: $t seed corpus now $(ls "$seeds" | wc -l) files, $(du -sh "$seeds" | cut -f1)"
  fi
done
