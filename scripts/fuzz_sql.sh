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
# It builds build/fuzz/sql_fuzz from fuzz/sql_fuzz.cpp, sql/*.cpp and platform/base/*.cpp
# with clang and -fsanitize=fuzzer,address,undefined, installing clang and libFuzzer
# with apt-get when they are missing, and fuzzes a working copy of fuzz/corpus/sql in
# build/fuzz/corpus, so the committed seeds change only with --merge. A failing input
# is written to build/fuzz/artifacts/ and the script exits non-zero; replay it with
# build/fuzz/sql_fuzz <file>.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

name=fuzz_sql
seed=0
source "$root/scripts/fuzz_common.sh"
parse_fuzz_options "$@"

out="$root/build/fuzz"
seeds="$root/fuzz/corpus/sql"
mkdir -p "$out"
source "$root/scripts/fuzz_clang.sh"

# The target: the parser's sources and the fuzz entry, rebuilt when any changed.
binary="$out/sql_fuzz"
sources=(fuzz/sql_fuzz.cpp sql/*.cpp platform/base/*.cpp)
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
flags=(-dict="$root/fuzz/sql.dict" -timeout=10 -rss_limit_mb=2048 -max_len=16384
       -artifact_prefix="$out/artifacts/" -print_final_stats=1)
fuzz_target ""
