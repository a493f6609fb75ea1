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

name=fuzz_engine
source "$root/scripts/fuzz_common.sh"
[ $# -ge 1 ] || { echo "usage: fuzz_engine.sh request|toml|skill|all [seconds] [options]" >&2; exit 2; }
target="$1"
shift
case "$target" in
  request|toml|skill) targets=("$target") ;;
  all) targets=(request toml skill) ;;
  *) echo "fuzz_engine: unknown target $target" >&2; exit 2 ;;
esac
parse_fuzz_options "$@"

out="$root/build/fuzz-engine"
mkdir -p "$out"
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

for t in "${targets[@]}"; do
  binary="$out/fuzz/vesk_${t}_fuzz"
  seeds="$root/fuzz/corpus/$t"
  work="$out/corpus/$t"
  flags=(-timeout=10 -rss_limit_mb=2048 -max_len=16384 -artifact_prefix="$out/artifacts/$t-" -print_final_stats=1)
  # A target's dictionary, where it has one (fuzz/request.dict: the request's keys and
  # the rule codes).
  [ -f "$root/fuzz/$t.dict" ] && flags+=(-dict="$root/fuzz/$t.dict")
  fuzz_target "$t"
done
