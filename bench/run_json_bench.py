#!/usr/bin/env python3
"""Runs the JSON benchmark next to Python's json module on the same bytes.

Generates the request-shaped document if it is missing, then takes each figure of
vesk_json_bench and of Python's json on the same document, and prints each with its
ratio to Python. Goals: reading (into records and into a value tree) at least 4x
faster than json.loads; canonical JSON + fingerprint at least as fast as
json.dumps(sort_keys=True) + sha256.

How the comparison is kept fair:
  - both sides read the same bytes from the same file; Python is given the text
    already decoded to str (its fastest input; json.loads(bytes) is shown too);
  - every timed run of either side includes freeing what it built;
  - every figure of either side is taken in a fresh process of its own (read the
    file, one untimed warm-up run, then REPEATS timed runs, single-threaded), so no
    figure runs on a heap that another one left behind;
  - ROUNDS rounds each take every figure of both sides in turn, so that a change in
    machine load hits both; a figure is its best run over all rounds, and the median
    of its per-round medians is shown beside it;
  - Python's cyclic garbage collector is switched off while json.loads runs (as
    timeit does), which is its fastest setting; the figure with it on is shown too;
  - the ratios that decide the goals use the fastest Python figure.

usage: run_json_bench.py [--binary PATH] [--document PATH] [--repeats N] [--rounds N]
"""

import argparse
import gc
import hashlib
import json
import os
import statistics
import sys
import time

from common import generate_once, run_json

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Python's figures: what each times, given the document's bytes and text.
PYTHON_FIGURES = ["loads", "loads_gc_on", "loads_bytes", "dumps"]
NATIVE_FIGURES = {"records": ["read_records"], "value": ["read_value"], "canonical": ["canonical_fingerprint"]}


def timed(repeats, fn):
    """Best and median of `repeats` runs of fn after one warm-up run."""
    fn()
    runs = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        runs.append(time.perf_counter() - t0)
    runs.sort()
    return runs[0], runs[len(runs) // 2]


def python_figure(document, figure, repeats):
    """Runs in a fresh interpreter: times one figure and prints best and median."""
    with open(document, "rb") as f:
        data = f.read()
    text = data.decode("utf-8")

    def loads_str():
        result = json.loads(text)
        del result  # freed inside the timed run

    def loads_bytes():
        result = json.loads(data)
        del result

    if figure == "dumps":
        obj = json.loads(text)

        def fn():
            hashlib.sha256(json.dumps(obj, sort_keys=True).encode("utf-8")).hexdigest()
    else:
        fn = loads_bytes if figure == "loads_bytes" else loads_str
    if figure != "loads_gc_on":
        gc.disable()
    best, median = timed(repeats, fn)
    print(json.dumps({"best": best, "median": median}))


class Figure:
    """Best run over all rounds, and the median of the per-round medians."""

    def __init__(self):
        self.bests = []
        self.medians = []

    def add(self, best, median):
        self.bests.append(best)
        self.medians.append(median)

    @property
    def best(self):
        return min(self.bests)

    @property
    def median(self):
        return statistics.median(self.medians)


def ms(seconds):
    return f"{seconds * 1000:8.1f} ms"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "dev", "bench", "vesk_json_bench"))
    ap.add_argument("--document", default=os.path.join(ROOT, "build", "bench-request.json"))
    ap.add_argument("--repeats", type=int, default=7, help="timed runs per figure and round")
    ap.add_argument("--rounds", type=int, default=3, help="rounds, each taking every figure of both sides")
    ap.add_argument("--python-figure", help=argparse.SUPPRESS)  # internal: one Python figure, in a child process
    args = ap.parse_args()

    if args.python_figure:
        python_figure(args.document, args.python_figure, args.repeats)
        return

    generate_once(args.document, os.path.join(HERE, "gen_request.py"), args.document)
    size = os.path.getsize(args.document)

    figures = {name: Figure() for name in PYTHON_FIGURES}
    for names in NATIVE_FIGURES.values():
        for name in names:
            figures[name] = Figure()
    models = None
    for _ in range(args.rounds):
        for native, names in NATIVE_FIGURES.items():
            out = run_json([args.binary, args.document, str(args.repeats), native])
            models = out.get("models", models)
            for name in names:
                figures[name].add(out[name]["best"], out[name]["median"])
        for name in PYTHON_FIGURES:
            out = run_json([sys.executable, os.path.abspath(__file__), "--document", args.document,
                            "--repeats", str(args.repeats), "--python-figure", name])
            figures[name].add(out["best"], out["median"])

    print(f"document: {size / 1e6:.1f} MB ({size} bytes), {models} models")
    print(f"each figure: best of {args.rounds} rounds x {args.repeats} timed runs, each figure of each "
          f"round in a fresh process [median in brackets]")
    print()
    rows = [
        ("python json.loads(str), gc off", figures["loads"]),
        ("python json.loads(str), gc on", figures["loads_gc_on"]),
        ("python json.loads(bytes), gc off", figures["loads_bytes"]),
        ("python json.dumps(sort_keys)+sha256", figures["dumps"]),
    ]
    for label, fig in rows:
        print(f"{label:40s} {ms(fig.best)}  [{ms(fig.median).strip()}]")
    print()
    loads = figures["loads"]
    goals = [
        ("read into records", figures["read_records"], loads, "json.loads", 4.0),
        ("read into value tree", figures["read_value"], loads, "json.loads", 4.0),
        ("canonical JSON + fingerprint", figures["canonical_fingerprint"], figures["dumps"], "dumps+sha256", 1.0),
    ]
    for label, fig, reference, ref_name, goal in goals:
        ratio = reference.best / fig.best
        median_ratio = reference.median / fig.median
        verdict = "meets" if ratio >= goal else "MISSES"
        print(f"vesk {label:35s} {ms(fig.best)}  [{ms(fig.median).strip()}]  "
              f"{ratio:5.2f}x {ref_name} [{median_ratio:.2f}x]  ({verdict} goal {goal:.0f}x)")


if __name__ == "__main__":
    main()
