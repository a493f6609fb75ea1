#!/usr/bin/env bash
# Builds the readings benchmark against another tree of the parser, to measure this
# tree against it in one run:
#   git worktree add ../old <commit>
#   bash bench/sql/build_baseline.sh ../old build/baseline_readings_bench
#   build/dev/bench/sql/vesk_sql_readings_bench --baseline build/baseline_readings_bench
# The other tree's vesk_sql is built in <tree>/build/baseline (Release); the bench's
# own source and its text generator come from this tree, so both parse the same texts.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: build_baseline.sh <other tree> <output program>" >&2
  exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tree="$(cd "$1" && pwd)"
out="$2"
jobs="${VESK_JOBS:-2}"
cmake -S "$tree" -B "$tree/build/baseline" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF \
  -DVESK_BUILD_BENCH=OFF -DVESK_BUILD_MODULE=OFF >/dev/null
cmake --build "$tree/build/baseline" -j "$jobs" --target vesk_sql >/dev/null
# This tree's bench headers, where the other tree's sql/ headers cannot shadow them.
include="$(mktemp -d)"
trap 'rm -rf "$include"' EXIT
mkdir -p "$include/bench/sql"
cp "$here/bench/common.hpp" "$include/bench/"
cp "$here/bench/sql/corpus.hpp" "$include/bench/sql/"
libraries=("$tree/build/baseline/libvesk_sql.a")
if [ -f "$tree/build/baseline/libvesk_base.a" ]; then libraries+=("$tree/build/baseline/libvesk_base.a"); fi
"${CXX:-c++}" -std=c++20 -O2 -DNDEBUG -I"$include" -I"$tree" "$here/bench/sql/readings_bench.cpp" "${libraries[@]}" \
  -o "$out"
echo "built $out against $tree"
