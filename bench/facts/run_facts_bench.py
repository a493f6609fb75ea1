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
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
from common import generate_once, run_json, time_once  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "dev", "bench", "vesk_facts_bench"))
    ap.add_argument("--request", default=os.path.join(ROOT, "build", "bench-evaluate-request.json"))
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()

    generate_once(args.request, os.path.join(HERE, "gen_evaluate_request.py"), args.request)
    with open(args.request, "rb") as f:
        text = f.read().decode("utf-8")

    timing = run_json([args.binary, args.request, str(args.repeats)])
    memory = run_json([args.binary, args.request, "memory"])

    loads = min(time_once(lambda: json.loads(text)) for _ in range(args.repeats))
    ratio = loads / timing["read_request"]
    print(f"request: {timing['bytes'] / 1e6:.1f} MB, {timing['models']} models, {timing['sql_tests']} SQL tests, "
          f"{timing['resources']} scope resources, {timing['declarations']} scope declarations")
    print(f"python json.loads:              {loads * 1000:8.1f} ms")
    print(f"vesk read into records:         {timing['read_request'] * 1000:8.1f} ms  {ratio:6.2f}x python  "
          f"({'meets' if ratio >= 4 else 'MISSES'} goal 4x)")
    peak = memory["peak_over_size"]
    print(f"vesk peak memory of the read:   {peak:8.2f}x the request size, text included  "
          f"({'meets' if peak < 3 else 'MISSES'} goal < 3x; records alone {memory['records_over_size']:.2f}x)")


if __name__ == "__main__":
    main()
