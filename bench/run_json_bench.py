#!/usr/bin/env python3
"""Runs the JSON benchmark next to Python's json module on the same bytes.

Generates the request-shaped document if it is missing, runs vesk_json_bench on it,
times json.loads and json.dumps(sort_keys=True) + hashlib.sha256 on the same bytes,
and prints each figure with its ratio. Goals: reading (records and value tree) at
least 4x faster than json.loads; canonical JSON + fingerprint at least as fast as
json.dumps(sort_keys=True) + sha256.

usage: run_json_bench.py [--binary PATH] [--document PATH] [--repeats N]
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def best(repeats, fn):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "dev", "bench", "vesk_json_bench"))
    ap.add_argument("--document", default=os.path.join(ROOT, "build", "bench-request.json"))
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()

    if not os.path.exists(args.document):
        os.makedirs(os.path.dirname(args.document), exist_ok=True)
        subprocess.run([sys.executable, os.path.join(HERE, "gen_request.py"), args.document], check=True)
    with open(args.document, "rb") as f:
        data = f.read()

    out = subprocess.run([args.binary, args.document, str(args.repeats)], check=True, capture_output=True, text=True)
    native = json.loads(out.stdout)

    text = data.decode("utf-8")
    loads = best(args.repeats, lambda: json.loads(text))
    obj = json.loads(text)
    digest = [None]

    def dumps_and_hash():
        digest[0] = hashlib.sha256(json.dumps(obj, sort_keys=True).encode("utf-8")).hexdigest()

    dumps = best(args.repeats, dumps_and_hash)

    mb = len(data) / 1e6
    print(f"document: {mb:.1f} MB, {native['models']} models")
    print(f"python json.loads:                       {loads * 1000:8.1f} ms")
    print(f"python json.dumps(sort_keys)+sha256:     {dumps * 1000:8.1f} ms")
    rows = [
        ("read into records", native["read_records"], loads, 4.0),
        ("read into value tree", native["read_value"], loads, 4.0),
        ("canonical JSON + fingerprint", native["canonical_fingerprint"], dumps, 1.0),
    ]
    for label, secs, reference, goal in rows:
        ratio = reference / secs
        verdict = "meets" if ratio >= goal else "MISSES"
        print(f"vesk {label:32s} {secs * 1000:8.1f} ms  {ratio:6.2f}x python  ({verdict} goal {goal:.0f}x)")


if __name__ == "__main__":
    main()
