#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every C++ and Python test.
#
# Compiles and ctest run $(nproc) jobs at once; VESK_JOBS=N (or
# CMAKE_BUILD_PARALLEL_LEVEL=N) lowers that on a shared machine. The libraries are
# compiled once in build/dev, which scripts/run_example.sh builds the module in too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
venv="${VESK_VENV:-$root/.venv}"
export PATH="$venv/bin:$PATH"
jobs="${VESK_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}}"
case "$jobs" in ''|*[!0-9]*|0) echo "test: VESK_JOBS takes a positive number of jobs, not '$jobs'" >&2; exit 2 ;; esac
# Every build below (the wheel's through pip, the engine's fuzz targets) follows it.
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

# Each stage begins with a heading and prints a line or two: its builds' compiler
# warnings (or that there were none), ctest's "N% tests passed ..." and pytest's
# "N passed ..." closing lines, for CI to read, and the fuzz runs' counts. Each step's
# whole output is kept in build/logs/, and printed when the step fails; the run ends
# with one line saying how it went (scripts/stages.sh).
vesk_logs="$root/build/logs"
source "$root/scripts/stages.sh"
trap stages_summary EXIT

# build_and_test NAME FOLDER CMAKE-OPTIONS...: configures FOLDER, builds it and runs its
# tests, with the logs NAME-configure, NAME-build and NAME-ctest.
build_and_test() {
  local name="$1" folder="$2"
  shift 2
  run_logged "$name-configure" cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  run_logged --omit "$vesk_ninja_progress" "$name-build" cmake --build "$folder" -j "$jobs"
  show_warnings "$folder" "$vesk_logs/$name-configure.log" "$vesk_logs/$name-build.log"
  run_logged --omit "$vesk_ctest_progress" "$name-ctest" \
    ctest --test-dir "$folder" --output-on-failure -j "$jobs" --timeout 300
  grep -E '^[0-9]+% tests passed' "$vesk_logs/$name-ctest.log" || tail -n 3 "$vesk_logs/$name-ctest.log"
}

# C++ libraries and their GoogleTest suites.
begin_stage "GCC tests" "the libraries and their GoogleTest suites, built in build/dev"
build_and_test gcc build/dev -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCH=ON -DPython_EXECUTABLE="$venv/bin/python"

# The same test tree built with clang in build/clang, and run: clang refuses some
# things GCC only warns about (a hex escape that runs into the digit after it), and
# the README holds that everything builds with both. The clang is the one the fuzzing
# scripts install (with libFuzzer) when it is missing. Building is most of the cost;
# the tests themselves take seconds, so they run too.
begin_stage "clang tests" "the same suites built with clang in build/clang"
out="$root/build/clang"
name=test
install=1
mkdir -p "$out"
source "$root/scripts/fuzz_clang.sh"
build_and_test clang build/clang -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" \
  -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCH=OFF -DVESK_BUILD_MODULE=OFF

# A 20-second fuzzing smoke run of the SQL parser (it installs clang and libFuzzer
# when they are missing). Its random seed is fixed, so a change elsewhere does not
# send it down new paths; the full run, `bash scripts/fuzz_sql.sh` (600 seconds),
# takes a new seed each time. Then the same for the engine's three targets (request
# reader and evaluation, configuration loader, skill marker), ten seconds each;
# `bash scripts/fuzz_engine.sh TARGET` is the full run. Each prints libFuzzer's count
# of runs.
begin_stage "fuzz smoke runs" "the SQL parser for 20 s, the request, configuration and skill targets for 10 s each"
run_logged fuzz-sql bash scripts/fuzz_sql.sh 20 --quiet --random-seed 1
run_logged fuzz-engine bash scripts/fuzz_engine.sh all 10 --quiet --random-seed 1
show_warnings "fuzz targets" "$vesk_logs/fuzz-sql.log" "$root/build/fuzz-engine/build.log"
sed -n 's/^\(.*Done [0-9]* runs\)/fuzz_sql: \1/p' "$vesk_logs/fuzz-sql.log"
sed -n 's/^\(.*Done [0-9]* runs\)/fuzz_engine: \1/p' "$vesk_logs/fuzz-engine.log"

# The package exactly as users install it, then the Python tests against it. The
# wheel is built in the test build's own folder (install_module.sh's default) with the
# same options, so it reuses the libraries compiled above instead of compiling them a
# second time.
begin_stage "Python tests" "the module installed into the venv, then tests/python"
run_logged install bash scripts/install_module.sh -C cmake.define.VESK_BUILD_TESTS=ON -C cmake.define.VESK_BUILD_BENCH=ON
tail -n 2 "$vesk_logs/install.log"
run_logged pytest python -m pytest -q tests/python
tail -n 1 "$vesk_logs/pytest.log"
