#!/usr/bin/env python3
"""Writes a request-shaped JSON document for the JSON benchmarks.

Thousands of models, each with multi-line SQL text (authored and compiled), a config
map, references and columns, in the shape of an evaluation request. The output is
deterministic for a given seed and size.

usage: gen_request.py OUTPUT [--models N] [--seed S]
"""

import random

from common import MATERIALIZED, WORDS, cte_sql, generator_args, write_json

TYPES = ["varchar", "bigint", "integer", "numeric(18,2)", "timestamp", "date", "boolean", "text"]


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
    sql = cte_sql(rng, name, columns, steps=(3, 8))
    return {
        "name": name,
        "relative_path": f"models/{domain}/staging/{name}.sql",
        "query_sql": sql,
        "authored_sql": sql,
        "config": {"materialized": rng.choice(MATERIALIZED),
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
    args = generator_args(models=3500, seed=7)
    rng = random.Random(args.seed)
    request = {
        "version": 1,
        "project_dir": "/srv/projects/warehouse",
        "config": {"select": ["QVRT"], "ignore": ["QVRTS5"], "thresholds": {"min_tests_per_model": 1},
                   "cache": {"enabled": True, "require_cacheable": False}},
        "models": [model(rng, i) for i in range(args.models)],
        "project_fingerprint": "0" * 64,
    }
    write_json(args.output, request)


if __name__ == "__main__":
    main()
