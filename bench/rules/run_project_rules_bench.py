#!/usr/bin/env python3
"""Runs the project-level rule benchmark at several sizes and prints how time grows.

Each size N is N SQL unit tests, N/4 scenarios and N models against a scope index of
2.5 N entries (20,000 tests meet 50,000 entries at the largest default size). The
checks should scale linearly: doubling N should roughly double the time, and the
microseconds per test should stay flat.

usage: run_project_rules_bench.py [--binary PATH] [--sizes 5000,10000,20000]
"""

import argparse
import os
import subprocess
import json

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "dev", "bench", "rules", "vesk_project_rules_bench"))
    ap.add_argument("--sizes", default="5000,10000,20000")
    args = ap.parse_args()
    sizes = args.sizes.split(",")
    out = subprocess.run([args.binary, *sizes], check=True, capture_output=True, text=True).stdout
    rows = [json.loads(line) for line in out.splitlines() if line.strip()]
    print(f"{'tests':>7} {'scope':>7} {'models':>7} {'faults':>8} {'seconds':>9} {'us/test':>8} {'growth':>7}")
    previous = None
    for row in rows:
        growth = ""
        if previous:
            growth = f"{(row['seconds'] / previous['seconds']) / (row['tests'] / previous['tests']):.2f}x"
        print(f"{row['tests']:>7} {row['scope_entries']:>7} {row['models']:>7} {row['faults']:>8} "
              f"{row['seconds']:>9.4f} {row['seconds'] * 1e6 / row['tests']:>8.1f} {growth:>7}")
        previous = row
    print("growth: the time ratio over the size ratio against the previous row (1.00x is linear).")


if __name__ == "__main__":
    main()
