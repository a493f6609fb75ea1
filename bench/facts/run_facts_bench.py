#!/usr/bin/env python3
"""Runs the fact-record benchmark next to Python's json.loads on the same bytes.

Generates the EvaluateRequest if it is missing, runs vesk_facts_bench on it (best of
REPEATS reads into the records, then once more in a fresh process for memory), times
json.loads of the same text, and prints each figure against its goal: the read at
least 4x faster than json.loads, and peak memory of the read (text included) under 3x
the request's size.

usage: run_facts_bench.py [--binary PATH] [--request PATH] [--repeats N]
"""

import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "dev", "bench", "vesk_facts_bench"))
    ap.add_argument("--request", default=os.path.join(ROOT, "build", "bench-evaluate-request.json"))
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()

    if not os.path.exists(args.request):
        os.makedirs(os.path.dirname(args.request), exist_ok=True)
        subprocess.run([sys.executable, os.path.join(HERE, "gen_evaluate_request.py"), args.request], check=True)
    with open(args.request, "rb") as f:
        text = f.read().decode("utf-8")

    timing = json.loads(subprocess.run([args.binary, args.request, str(args.repeats)], check=True,
                                       capture_output=True, text=True).stdout)
    memory = json.loads(subprocess.run([args.binary, args.request, "memory"], check=True,
                                       capture_output=True, text=True).stdout)

    loads = min(_time(lambda: json.loads(text)) for _ in range(args.repeats))
    ratio = loads / timing["read_request"]
    print(f"request: {timing['bytes'] / 1e6:.1f} MB, {timing['models']} models, {timing['sql_tests']} SQL tests, "
          f"{timing['resources']} scope resources, {timing['declarations']} scope declarations")
    print(f"python json.loads:              {loads * 1000:8.1f} ms")
    print(f"vesk read into records:         {timing['read_request'] * 1000:8.1f} ms  {ratio:6.2f}x python  "
          f"({'meets' if ratio >= 4 else 'MISSES'} goal 4x)")
    peak = memory["peak_over_size"]
    print(f"vesk peak memory of the read:   {peak:8.2f}x the request size, text included  "
          f"({'meets' if peak < 3 else 'MISSES'} goal < 3x; records alone {memory['records_over_size']:.2f}x)")


def _time(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


if __name__ == "__main__":
    main()
