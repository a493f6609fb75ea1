#!/usr/bin/env python3
"""Runs the engine benchmark over generated projects of several sizes.

For each size it generates the project and its request (once, under build/), runs
vesk_engine_bench (an evaluation with an empty cache, then the same evaluation served
from the cache), and times Python's json.loads of the same request text. It prints
models per second for both runs, their ratio, how the warm run compares with reading
the request (vesk's own read and json.loads), and the peak memory. Both runs should
scale linearly with the number of models.

usage: run_engine_bench.py [--binary PATH] [--sizes 1000,10000,50000] [--work DIR]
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
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "dev", "bench", "engine", "vesk_engine_bench"))
    ap.add_argument("--sizes", default="1000,10000,50000")
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench-engine"))
    args = ap.parse_args()

    print(f"{'models':>7} {'request':>9} {'cold':>12} {'warm':>12} {'warm/cold':>9} "
          f"{'warm/read':>9} {'warm/loads':>10} {'peak memory':>22}")
    for size in [int(s) for s in args.sizes.split(",")]:
        work = os.path.join(args.work, str(size))
        request_path = os.path.join(work, "request.json")
        generate_once(request_path, os.path.join(HERE, "gen_project.py"), work, "--models", str(size))
        with open(request_path, "rb") as f:
            text = f.read().decode("utf-8")
        figures = run_json([args.binary, request_path])
        assert figures["warm_counters"]["cache_hits"] == size, figures
        loads = min(time_once(lambda: json.loads(text)) for _ in range(3))
        cold_rate = size / figures["cold"]
        warm_rate = size / figures["warm"]
        peak_mb = figures["peak_kb"] / 1024
        print(f"{size:>7} {figures['bytes'] / 1e6:>7.1f}MB {cold_rate:>8.0f} m/s {warm_rate:>8.0f} m/s "
              f"{warm_rate / cold_rate:>8.2f}x {figures['warm'] / figures['read_request']:>8.2f}x "
              f"{figures['warm'] / loads:>9.2f}x {peak_mb:>8.1f}MB ({figures['peak_kb'] * 1024 / figures['bytes']:.2f}x request)")
    print("cold/warm: models per second with an empty cache / with every model a cache hit;")
    print("warm/read and warm/loads: the warm run's time over vesk's own read of the request and over")
    print("Python's json.loads of the same text.")


if __name__ == "__main__":
    main()
