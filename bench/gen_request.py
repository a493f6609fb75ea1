#!/usr/bin/env python3
"""Writes a request-shaped JSON document for the JSON benchmarks.

Thousands of models, each with multi-line SQL text (authored and compiled), a config
map, references and columns, in the shape of an evaluation request. The output is
deterministic for a given seed and size.

usage: gen_request.py OUTPUT [--models N] [--seed S]
"""

import argparse
import json
import random

WORDS = ["customer", "order", "payment", "invoice", "shipment", "product", "account", "session",
         "event", "ledger", "refund", "region", "vendor", "stock", "price", "channel"]
TYPES = ["varchar", "bigint", "integer", "numeric(18,2)", "timestamp", "date", "boolean", "text"]


def sql_text(rng, name, columns):
    lines = ["with source as (", f"    select * from {{{{ __source('raw', '{name}') }}}}", "),"]
    for i in range(rng.randint(3, 8)):
        cte = f"step_{i}"
        lines.append(f"{cte} as (")
        lines.append("    select")
        for c in columns:
            expr = rng.choice([c["name"], f"coalesce({c['name']}, 0)", f"cast({c['name']} as {c['type']})",
                               f"trim(lower({c['name']}))"])
            lines.append(f"        {expr} as {c['name']},")
        lines.append(f"        '{rng.choice(WORDS)} \"quoted\" é' as label")
        lines.append(f"    from {'source' if i == 0 else 'step_' + str(i - 1)}")
        lines.append(f"    where {columns[0]['name']} is not null and amount > {rng.randint(0, 1000)}.{rng.randint(0, 99)}")
        lines.append("),")
    lines.append("final as (select * from step_0)")
    lines.append("select * from final\n")
    return "\n".join(lines)


def model(rng, i):
    domain = rng.choice(WORDS)
    name = f"{domain}__{rng.choice(['stg', 'int', 'mart'])}_{rng.choice(WORDS)}_{i}"
    columns = []
    for j in range(rng.randint(4, 14)):
        col = {"name": f"{rng.choice(WORDS)}_{j}_id", "type": rng.choice(TYPES)}
        if rng.random() < 0.5:
            col["nullable"] = rng.random() < 0.5
        if rng.random() < 0.3:
            col["audit_count"] = rng.randint(0, 5)
        columns.append(col)
    sql = sql_text(rng, name, columns)
    return {
        "name": name,
        "relative_path": f"models/{domain}/staging/{name}.sql",
        "query_sql": sql,
        "authored_sql": sql.replace("__source", "source"),
        "config": {"materialized": rng.choice(["table", "view", "incremental"]),
                   "tags": [rng.choice(WORDS) for _ in range(3)],
                   "meta": {"owner": rng.choice(WORDS), "tier": rng.randint(1, 3), "score": rng.random()}},
        "references": [{"ref_kind": rng.choice(["ref", "source"]), "ref_name": f"{rng.choice(WORDS)}_{k}",
                        "ref_package": None if rng.random() < 0.8 else "pkg"} for k in range(rng.randint(1, 6))],
        "columns": columns,
        "enum_columns": [c["name"] for c in columns[:2]],
        "declared_audit_count": rng.randint(0, 4),
        "targeting_test_count": rng.randint(0, 9),
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("output")
    ap.add_argument("--models", type=int, default=3500)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    request = {
        "version": 1,
        "project_dir": "/srv/projects/warehouse",
        "config": {"select": ["QVRT"], "ignore": ["QVRTS5"], "thresholds": {"min_tests_per_model": 1},
                   "cache": {"enabled": True, "require_cacheable": False}},
        "models": [model(rng, i) for i in range(args.models)],
        "project_fingerprint": "0" * 64,
    }
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump(request, f, ensure_ascii=False, separators=(",", ":"))


if __name__ == "__main__":
    main()
