"""What the benchmark generators and runners share.

Generators: the word lists, the CTE-shaped SQL of a model, the command line and the
compact JSON output. Runners: running a generator once, running a benchmark binary
that prints one JSON line, and timing one call.

The scripts under bench/facts and bench/engine put bench/ on sys.path to import it.
"""

import argparse
import json
import os
import subprocess
import sys
import time

WORDS = ["customer", "order", "payment", "invoice", "shipment", "product", "account", "session",
         "event", "ledger", "refund", "region", "vendor", "stock", "price", "channel"]
DOMAINS = ["sales", "finance", "logistics", "marketing"]
# A model's materialization, drawn with rng.choice: two models in three are tables.
MATERIALIZED = ["table", "view", "table"]


def cte_sql(rng, name, columns, steps, label_tail=""):
    """A model's SQL: a source import, then `steps` (a (low, high) range) chained CTEs
    that select every column through a random expression, then a final CTE."""
    lines = ["with source as (", f"    select * from __source('raw', '{name}')", "),"]
    for i in range(rng.randint(*steps)):
        lines.append(f"step_{i} as (")
        lines.append("    select")
        for c in columns:
            expr = rng.choice([c["name"], f"coalesce({c['name']}, 0)", f"cast({c['name']} as {c['type']})",
                               f"trim(lower({c['name']}))"])
            lines.append(f"        {expr} as {c['name']},")
        lines.append(f"        '{rng.choice(WORDS)} \"quoted\" é{label_tail}' as label")
        lines.append(f"    from {'source' if i == 0 else 'step_' + str(i - 1)}")
        lines.append(f"    where {columns[0]['name']} is not null and amount > {rng.randint(0, 1000)}.{rng.randint(0, 99)}")
        lines.append("),")
    lines.append("final as (select * from step_0)")
    lines.append("select * from final\n")
    return "\n".join(lines)


def generator_args(models, seed, dense=False):
    """A generator's command line: OUTPUT [--models N] [--seed S], and [--dense] when
    the generator offers a denser variant."""
    ap = argparse.ArgumentParser()
    ap.add_argument("output")
    ap.add_argument("--models", type=int, default=models)
    ap.add_argument("--seed", type=int, default=seed)
    if dense:
        ap.add_argument("--dense", action="store_true")
    return ap.parse_args()


def write_json(path, document, ensure_ascii=False):
    """Writes `document` as compact JSON (UTF-8 unless `ensure_ascii`)."""
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, ensure_ascii=ensure_ascii, separators=(",", ":"))


def generate_once(output, script, *args):
    """Runs the generator `script` with `args` unless `output` already exists."""
    if os.path.exists(output):
        return
    os.makedirs(os.path.dirname(output), exist_ok=True)
    subprocess.run([sys.executable, script, *args], check=True)


def run_json(cmd):
    """Runs a command that prints one JSON document; gives the document."""
    return json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)


def time_once(fn):
    """Seconds one call of fn takes."""
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0
