#!/usr/bin/env python3
"""Writes a generated velmoric project and its evaluation request for the engine benchmark.

The project has N model files under models/<domain>/<level>/ (CTE-shaped SQL with
__ref/__source imports, joins, filters and aggregates), a velmoric_project.toml, and
SQL unit tests. The request carries every model's facts the way the Python caller
gathers them (SQL, config, references, typed columns, audit and test counts), selects
every built-in rule, and keeps the cache on. Deterministic for a seed and size.

With --dense the models carry about four times the faults (about 8 a model rather
than 2): a comment inside a CTE, a CTE with a meaningless name, a comma join, a
threshold written out by hand, no audits or tests, and more columns
whose type does not fit their name. The result text is then larger than the request.

usage: gen_project.py OUTPUT_DIR --models N [--seed S] [--dense]
  writes OUTPUT_DIR/project/... and OUTPUT_DIR/request.json
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import DOMAINS, MATERIALIZED, WORDS, generator_args, write_json  # noqa: E402

LEVELS = [("staging", "stg"), ("intermediate/clean", "int_clean"), ("intermediate/enriched", "int_enriched"),
          ("mart", "mart")]
TYPES = ["BIGINT", "VARCHAR", "DECIMAL(18,2)", "TIMESTAMP", "DATE", "BOOLEAN"]


def column(rng, j, misfit=0.1):
    kind = rng.choice(["id", "amount", "at", "date", "flag", "name"])
    name = {"id": f"{rng.choice(WORDS)}_{j}_id", "amount": f"{rng.choice(WORDS)}_amount_{j}",
            "at": f"{rng.choice(WORDS)}_{j}_at", "date": f"{rng.choice(WORDS)}_{j}_date",
            "flag": f"is_{rng.choice(WORDS)}_{j}", "name": f"{rng.choice(WORDS)}_name_{j}"}[kind]
    ctype = {"id": "BIGINT", "amount": "DECIMAL(18,2)", "at": "TIMESTAMP", "date": "DATE", "flag": "BOOLEAN",
             "name": "VARCHAR"}[kind]
    if rng.random() < misfit:
        ctype = rng.choice(TYPES)  # now and then a type that does not fit the name
    return {"name": name, "type": ctype}


def model_parts(upstream, columns):
    """A model's import CTEs, its column names, and the select list of its first CTE."""
    imports = []
    for k, (kind, target) in enumerate(upstream):
        call = f"__ref('{target}')" if kind == "ref" else f"__source('raw', '{target}')"
        imports.append(f"import_{k} as (\n  select * from {call}\n)")
    names = [c["name"] for c in columns]
    return imports, names, ",\n    ".join(f"a.{n}" for n in names)


def dense_sql(rng, upstream, columns):
    """The same shape with more to find: a comment inside a CTE, a CTE named "tmp", a
    comma join, and a threshold written out by hand."""
    imports, names, select_list = model_parts(upstream, columns)
    body = [
        f"tmp as (\n  select\n    {select_list}\n  from import_0 as a, import_0 as c\n"
        f"  -- keeps the rows with a key\n"
        f"  where a.{names[0]} is not null and a.{names[-1]} > {rng.randint(2, 900)}\n)",
        f"final as (\n  select {', '.join(names)}, count(*) over (partition by {names[0]}) as row_count\n"
        f"  from tmp\n)",
    ]
    return "with\n" + ",\n".join(imports + body) + "\nselect " + ", ".join(names) + ", row_count\nfrom final\n"


def model_sql(rng, upstream, columns):
    imports, names, select_list = model_parts(upstream, columns)
    body = [
        f"joined as (\n  select\n    {select_list}\n  from import_0 as a"
        + ("\n  left join import_1 as b on a." + names[0] + " = b." + names[0] if len(upstream) > 1 else "")
        + f"\n  where a.{names[0]} is not null and a.{names[-1]} <> ''\n)",
        f"final as (\n  select {', '.join(names)}, count(*) over (partition by {names[0]}) as row_count\n"
        f"  from joined\n)",
    ]
    return "with\n" + ",\n".join(imports + body) + "\nselect " + ", ".join(names) + ", row_count\nfrom final\n"


def main():
    args = generator_args(models=10000, seed=7, dense=True)
    rng = random.Random(args.seed)
    project = os.path.join(args.output, "project")
    os.makedirs(project, exist_ok=True)
    with open(os.path.join(project, "velmoric_project.toml"), "w") as f:
        f.write('[project]\nname = "bench"\n\n[vesk]\nselect = ["QVRT"]\ndomains = ["sales", "finance", '
                '"logistics", "marketing"]\n')

    models, names = [], []
    for i in range(args.models):
        domain = rng.choice(DOMAINS)
        level, prefix = rng.choice(LEVELS)
        name = f"{domain}__{prefix}__{rng.choice(WORDS)}_{i}"
        upstream = [("source", f"{rng.choice(WORDS)}_{i}")] if prefix == "stg" or not names else \
            [("ref", rng.choice(names)) for _ in range(rng.randint(1, 2))]
        columns = [column(rng, j, 0.35 if args.dense else 0.1) for j in range(rng.randint(4, 12))]
        sql = (dense_sql if args.dense else model_sql)(rng, upstream, columns)
        relative = f"models/{domain}/{level}/{name}.sql"
        path = os.path.join(project, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(sql)
        models.append({
            "name": name, "relative_path": relative, "query_sql": sql, "authored_sql": sql,
            "config": {"materialized": rng.choice(MATERIALIZED),
                       "contract": rng.choice(["enforced", {"enforced": True}])},
            "references": [{"ref_kind": kind, "ref_name": target} for kind, target in upstream],
            "columns": columns, "enum_columns": [],
            "declared_audit_count": 0 if args.dense else rng.randint(0, 3),
            "targeting_test_count": 0 if args.dense else rng.randint(0, 4),
        })
        names.append(name)

    tests = []
    for i in range(max(1, args.models // 10)):
        target = rng.choice(names)
        tests.append({"source_path": f"tests/unit/{rng.choice(DOMAINS)}/test_{target}__case_{i}.sql",
                      "ownership_root": "tests/unit", "block_index": 0, "name": f"{target}: case {i}",
                      "explicit_name": f"{target}: case {i}", "mode": "model", "expected_model_names": [target],
                      "assertion_names": [], "assertion_target_model_names": [], "target_model_names": [target],
                      "tested_resources": []})

    request = {"version": 1, "project_dir": os.path.abspath(project),
               "config": {"select": ["QVRT"], "domains": DOMAINS}, "models": models, "sql_tests": tests}
    write_json(os.path.join(args.output, "request.json"), request, ensure_ascii=True)


if __name__ == "__main__":
    main()
