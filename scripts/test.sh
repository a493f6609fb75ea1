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

# Each stage begins with a heading, and the run ends with one line saying how it went
# (scripts/stages.sh). The runners' own closing lines (ctest's "... tests passed",
# pytest's "N passed") stay where they were, for CI to read.
source "$root/scripts/stages.sh"
trap stages_summary EXIT

# C++ libraries and their GoogleTest suites.
begin_stage "GCC tests" "the libraries and their GoogleTest suites, built in build/dev"
cmake -S . -B build/dev -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=ON \
  -DVESK_BUILD_BENCH=ON -DPython_EXECUTABLE="$venv/bin/python" >/dev/null
cmake --build build/dev -j "$jobs"
ctest --test-dir build/dev --output-on-failure -j "$jobs" --timeout 300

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
cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" \
  -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCH=OFF -DVESK_BUILD_MODULE=OFF >/dev/null
cmake --build build/clang -j "$jobs"
ctest --test-dir build/clang --output-on-failure -j "$jobs" --timeout 300

# A 20-second fuzzing smoke run of the SQL parser (it installs clang and libFuzzer
# when they are missing). Its random seed is fixed, so a change elsewhere does not
# send it down new paths; the full run, `bash scripts/fuzz_sql.sh` (600 seconds),
# takes a new seed each time.
begin_stage "fuzz smoke runs" "the SQL parser for 20 s, the request, configuration and skill targets for 10 s each"
bash scripts/fuzz_sql.sh 20 --quiet --random-seed 1
# The same for the engine's three targets (request reader and evaluation, configuration
# loader, skill marker), ten seconds each; `bash scripts/fuzz_engine.sh TARGET` is the
# full run.
bash scripts/fuzz_engine.sh all 10 --quiet --random-seed 1

# The package exactly as users install it, then the Python tests against it. The
# wheel is built in the test build's own folder (install_module.sh's default) with the
# same options, so it reuses the libraries compiled above instead of compiling them a
# second time.
begin_stage "Python tests" "the module installed into the venv, then tests/python"
bash scripts/install_module.sh -C cmake.define.VESK_BUILD_TESTS=ON -C cmake.define.VESK_BUILD_BENCH=ON
python -m pytest -q tests/python
