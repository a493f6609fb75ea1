#!/usr/bin/env python3
"""Runs the engine benchmark over generated projects of several sizes.

For each size it generates the project and its request (once, under build/), runs
vesk_engine_bench (an evaluation with an empty cache, then the same evaluation served
from the cache), and times Python's json.loads of the same request text. It prints
models per second for both runs, their ratio, how the warm run compares with reading
the request (vesk's own read and json.loads), and the peak memory. Both runs should
scale linearly with the number of models.

It then evaluates the same project with only a project-level rule selected, so that
every model is still parsed and analysed but no per-model rule runs, and prints the
cold rate of that run next to the cold rate with every rule, and what share of the
cold time per model the per-model rules take. Last, vesk_join_decision_bench gives the
cost of the join and decision rules on the same requests.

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


# A rule of the project-level checks: with it alone, models still go through the
# per-model driver (parse, shared analysis, cache) while none of its blocks runs.
PROJECT_LEVEL_ONLY = "QVRTR500"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "dev", "bench", "engine", "vesk_engine_bench"))
    ap.add_argument("--sizes", default="1000,10000,50000")
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench-engine"))
    args = ap.parse_args()

    print(f"{'models':>7} {'request':>9} {'cold':>12} {'warm':>12} {'warm/cold':>9} "
          f"{'warm/read':>9} {'warm/loads':>10} {'peak memory':>22}")
    parse_only_rates = []
    for size in [int(s) for s in args.sizes.split(",")]:
        work = os.path.join(args.work, str(size))
        request_path = os.path.join(work, "request.json")
        generate_once(request_path, os.path.join(HERE, "gen_project.py"), work, "--models", str(size))
        with open(request_path, "rb") as f:
            text = f.read().decode("utf-8")
        figures = run_json([args.binary, request_path])
        parse_only_path = os.path.join(work, "request-parse-only.json")
        if not os.path.exists(parse_only_path):
            request = json.loads(text)
            request["config"]["select"] = [PROJECT_LEVEL_ONLY]
            with open(parse_only_path, "w", encoding="utf-8") as f:
                json.dump(request, f, ensure_ascii=True)
        # Best of two cold runs each, so that the comparison is not one run's noise.
        every_rule_cold = min(figures["cold"], run_json([args.binary, request_path])["cold"])
        parse_only_cold = min(run_json([args.binary, parse_only_path])["cold"] for _ in range(2))
        parse_only_rates.append((size, size / every_rule_cold, size / parse_only_cold))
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
    print()
    print(f"{'models':>7} {'cold, every rule':>18} {'cold, no model rule':>20} {'model rules':>12}")
    for size, all_rules, parse_only in parse_only_rates:
        rules_share = 1 - all_rules / parse_only  # of the cold time per model with every rule
        print(f"{size:>7} {all_rules:>14.0f} m/s {parse_only:>16.0f} m/s {rules_share:>11.0%}")
    print("cold, no model rule: only a project-level rule is selected, so each model is read, parsed,")
    print("analysed and cached but no per-model rule runs; model rules: their share of the cold time")
    print("per model with every rule, the faults they add to the result and the cache included (best")
    print("of two runs each; near 0% is within the noise).")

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
