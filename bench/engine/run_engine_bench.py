#!/usr/bin/env python3
"""Runs the engine benchmark over generated projects of several sizes.

For each fault density (sparse: the generator's plain models, about 2 faults a model;
dense: --dense, about 8 a model) and each size it generates the project and its
request (once, under build/), runs
vesk_engine_bench (the cache off, an empty cache, every model a hit, every model
replacing its file after a configuration change), runs vesk_atomic_writes over the
cache files that the engine wrote (the same files written the same atomic way by a
minimal C program), and times Python's json.loads of the same request text and of
the cache-off result text (best of five each, the cyclic garbage collector off, as
timeit does). A separate run evaluates once with the cache off and reports the peak
resident memory above the request text. Every figure is processor
time (user and system) of the best run, which a busy machine disturbs far less than
the wall clock; the engine's wall-clock times are shown beside. It prints each run's
microseconds per model and the ratios that the speed targets are stated in:

  warm     <= 1.0x json.loads of the request plus json.loads of the result
  off      <= 1.5x the same
  cold     <= off + 1.3x the C program's fresh writes
  peak memory above the request text <= 1.5x the request + 2x the result text
  replace  <= off + 1.3x the C program's writes over existing files (shown, no target)

With an engine built with -DVESK_STEP_CLOCK=ON it also prints, for each run, the
microseconds per model of each evaluation step.

It then evaluates the same project with only a project-level rule selected, so that
every model is still parsed and analysed but no per-model rule runs, and prints the
cold rate of that run next to the cold rate with every rule, and what share of the
cold time per model the per-model rules take. Last, vesk_join_decision_bench gives the
cost of the join and decision rules on the same requests.

usage: run_engine_bench.py [--binary PATH] [--writes PATH] [--sizes 1000,10000,50000]
                           [--densities sparse,dense] [--work DIR]
"""

import argparse
import gc
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
from common import generate_once, run_json  # noqa: E402


def cpu_once(fn):
    t0 = time.process_time()
    fn()
    return time.process_time() - t0


# A rule of the project-level checks: with it alone, models still go through the
# per-model driver (parse, shared analysis, cache) while none of its blocks runs.
PROJECT_LEVEL_ONLY = "QVRTR500"


def loads_seconds(text):
    enabled = gc.isenabled()
    gc.disable()
    try:
        return min(cpu_once(lambda: json.loads(text)) for _ in range(5))
    finally:
        if enabled:
            gc.enable()


def verdict(value, limit):
    return f"{'met' if value <= limit else 'NOT met'} ({value:.2f} vs {limit:.2f})"


def one_size(args, density, size, parse_only_rates):
    dense = density == "dense"
    work = os.path.join(args.work, ("dense-" if dense else "") + str(size))
    request_path = os.path.join(work, "request.json")
    generate_once(request_path, os.path.join(HERE, "gen_project.py"), work, "--models", str(size),
                  *(["--dense"] if dense else []))
    with open(request_path, "rb") as f:
        text = f.read().decode("utf-8")
    result_path = os.path.join(work, "result-off.json")
    figures = run_json([args.binary, request_path, "--result", result_path])
    assert figures["off_counters"]["cache_misses"] == size, figures
    assert figures["cold_counters"]["cache_misses"] == size, figures
    assert figures["warm_counters"]["cache_hits"] == size, figures
    assert figures["replace_counters"]["cache_misses"] == size, figures
    with open(result_path, "rb") as f:
        result_text = f.read().decode("utf-8")
    faults = len(json.loads(result_text)["faults"])
    # What the least any Python tool does with the same data: read the request and
    # read the result.
    loads_request = loads_seconds(text)
    loads_result = loads_seconds(result_text)
    loads = loads_request + loads_result
    writes = run_json([args.writes, figures["cache_folder"], os.path.join(work, "atomic-writes-scratch")])
    memory = run_json([args.binary, request_path, "--memory"])

    per_model = lambda seconds: seconds / size * 1e6  # noqa: E731
    print(f"{size} models ({density}: {faults / size:.1f} faults a model), request {figures['bytes'] / 1e6:.1f} MB, "
          f"result {len(result_text) / 1e6:.1f} MB, {writes['files']} cache files "
          f"({writes['bytes'] / writes['files']:.0f} bytes each)")
    print(f"  {'run':<26} {'us/model':>9} {'vs json.loads':>14} {'wall us/model':>14}")
    rows = [("json.loads request+result", loads), ("  json.loads request", loads_request),
            ("  json.loads result", loads_result), ("vesk request reading", figures["read_request"]),
            ("cache off", figures["off"]), ("cold (empty cache)", figures["cold"]),
            ("warm (every model hit)", figures["warm"]), ("replace (every file)", figures["replace"]),
            ("C writes, fresh", writes["fresh"]), ("C writes, replace", writes["replace"])]
    walls = {"cache off": "off", "cold (empty cache)": "cold", "warm (every model hit)": "warm",
             "replace (every file)": "replace"}
    for name, seconds in rows:
        wall = f"{per_model(figures['wall'][walls[name]]):>14.2f}" if name in walls else ""
        print(f"  {name:<26} {per_model(seconds):>9.2f} {seconds / loads:>13.2f}x {wall}")
    bound_kb = (1.5 * memory["request_bytes"] + 2 * memory["result_bytes"]) / 1024
    print(f"  peak memory above the request text, cache off: {memory['peak_above_kb'] / 1024:.1f} MB "
          f"({memory['peak_above_kb'] * 1024 / memory['request_bytes']:.2f}x request, "
          f"{memory['peak_above_kb'] * 1024 / max(faults, 1):.0f} bytes a fault); "
          f"bound 1.5x request + 2x result = {bound_kb / 1024:.1f} MB")
    print("  targets:")
    print(f"    warm <= 1.0x json.loads request+result: {verdict(figures['warm'] / loads, 1.0)}")
    print(f"    cache off <= 1.5x json.loads request+result: {verdict(figures['off'] / loads, 1.5)}")
    cold_limit = figures["off"] + 1.3 * writes["fresh"]
    print(f"    cold <= off + 1.3x C fresh writes: {verdict(per_model(figures['cold']), per_model(cold_limit))} us/model")
    print(f"    peak memory within the bound: {verdict(memory['peak_above_kb'] / 1024, bound_kb / 1024)} MB")
    replace_limit = figures["off"] + 1.3 * writes["replace"]
    print(f"    (no target) replace vs off + 1.3x C replacing writes: "
          f"{per_model(figures['replace']):.2f} vs {per_model(replace_limit):.2f} us/model")

    steps = figures.get("steps_us_per_model")
    if steps:
        names = list(steps["off"].keys())
        print(f"  steps, us/model {' '.join(f'{n:>14}' for n in names)}")
        for run in ("off", "cold", "warm", "replace"):
            print(f"    {run:<13} {' '.join(f'{steps[run][n]:>14.2f}' for n in names)}")
        written = steps["off"]["result_writing"] * size / 1e6
        if written > 0:
            print(f"  result writing, cache off: {len(result_text) / written / 1e9:.2f} GB/s")
    else:
        print("  (build with -DVESK_STEP_CLOCK=ON for the time of each step)")

    if dense:
        return
    parse_only_path = os.path.join(work, "request-parse-only.json")
    if not os.path.exists(parse_only_path):
        request = json.loads(text)
        request["config"]["select"] = [PROJECT_LEVEL_ONLY]
        with open(parse_only_path, "w", encoding="utf-8") as f:
            json.dump(request, f, ensure_ascii=True)
    # Each cold figure is already the best of three runs.
    parse_only_cold = run_json([args.binary, parse_only_path])["cold"]
    parse_only_rates.append((size, size / figures["cold"], size / parse_only_cold))


def growth(args):
    """The inputs that could grow faster than their size, at n and 4n."""
    folder = os.path.dirname(args.binary)
    rows = []
    for shapes in ("mixed", "folders"):
        lines = subprocess.run([os.path.join(folder, "vesk_ignores_bench"), "1000,4000", shapes], check=True,
                               capture_output=True, text=True).stdout.splitlines()
        small, large = (json.loads(line) for line in lines)
        rows.append((f"rule ignores ({shapes})", small["ignores"], small["seconds"], large["ignores"], large["seconds"], 6))
    lines = subprocess.run([os.path.join(folder, "vesk_inputs_bench"), "2000"], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    figures = [json.loads(line) for line in lines]
    for name, limit in (("select_star_allow", 2), ("enum_columns", 6)):
        small, large = (f for f in figures if f["input"] == name)
        rows.append((name, small["size"], small["seconds"], large["size"], large["seconds"], limit))
    lines = subprocess.run([os.path.join(folder, "vesk_ctes_bench"), "2000,8000"], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    figures = [json.loads(line) for line in lines]
    for layout in ("one_line", "lines"):
        small, large = (f for f in figures if f["layout"] == layout)
        rows.append((f"CTEs ({layout})", small["size"], small["seconds"], large["size"], large["seconds"], 5))
    print()
    print(f"{'input':<24} {'n':>7} {'seconds':>9} {'4n':>7} {'seconds':>9} {'growth':>7}  target")
    for name, n, small, n4, large, limit in rows:
        ratio = large / small if small > 0 else float("inf")
        print(f"{name:<24} {n:>7} {small:>9.4f} {n4:>7} {large:>9.4f} {ratio:>6.2f}x  <= {limit}x: "
              f"{'met' if ratio <= limit else 'NOT met'}")
    print("rule ignores: n ignores whose paths hold ** against n faults; select_star_allow: 2,000 models against")
    print("n patterns; enum_columns: one model comparing n enum columns; CTEs: one model of n CTEs written on one")
    print("line or one to a line. Processor seconds, best of three runs.")


def main():
    ap = argparse.ArgumentParser()
    build = os.path.join(ROOT, "build", "dev", "bench", "engine")
    ap.add_argument("--binary", default=os.path.join(build, "vesk_engine_bench"))
    ap.add_argument("--writes", default=os.path.join(build, "vesk_atomic_writes"))
    ap.add_argument("--sizes", default="1000,10000,50000")
    ap.add_argument("--densities", default="sparse,dense")
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench-engine"))
    args = ap.parse_args()

    parse_only_rates = []
    for density in args.densities.split(","):
        for size in [int(s) for s in args.sizes.split(",")]:
            one_size(args, density, size, parse_only_rates)
    growth(args)

    if not parse_only_rates:
        return
    print()
    print(f"{'models':>7} {'cold, every rule':>18} {'cold, no model rule':>20} {'model rules':>12}")
    for size, all_rules, parse_only in parse_only_rates:
        rules_share = 1 - all_rules / parse_only  # of the cold time per model with every rule
        print(f"{size:>7} {all_rules:>14.0f} m/s {parse_only:>16.0f} m/s {rules_share:>11.0%}")
    print("cold, no model rule: only a project-level rule is selected, so each model is read, parsed,")
    print("analysed and cached but no per-model rule runs; model rules: their share of the cold time")
    print("per model with every rule, the faults they add to the result and the cache included (best")
    print("of three runs each; near 0% is within the noise).")

    # The join and decision rules alone, on the same generated requests.
    blocks = os.path.join(os.path.dirname(args.binary), "vesk_join_decision_bench")
    print()
    print(f"{'models':>7} {'no rule':>10} {'joins':>10} {'decisions':>10} {'all five':>10} "
          f"{'long, no rule':>14} {'long, all five':>15}")
    for size in [int(s) for s in args.sizes.split(",")]:
        f = run_json([blocks, os.path.join(args.work, str(size), "request.json")])
        print(f"{size:>7} " + " ".join(f"{f[k]['seconds']:>8.3f}s" for k in ("parse_only", "joins", "decisions",
                                                                             "all_five"))
              + f" {f['long_parse_only']['seconds']:>13.3f}s {f['long_all_five']['seconds']:>14.3f}s")
    print("seconds of the per-model checks over every model (best of three) with no rule selected, with")
    print("the join rules, with the decision rules and with all five; long: one model with 100,000")
    print("comparisons side by side and a chain of 100,000 nested ones.")


if __name__ == "__main__":
    main()
