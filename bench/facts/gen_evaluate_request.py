#!/usr/bin/env python3
"""Writes a realistic EvaluateRequest for the fact-record benchmark.

Every part of the request is filled the way the Python caller fills it: a configuration,
thousands of models (compiled and authored SQL, a config map, references, columns with
both type keys, enum columns, enum and constant declarations), SQL unit tests with
parameters and cases, scenarios, public enums and constants, a full scope index
(ownership roots, resources, declarations with all three metadata parts, usages, grants,
visibility, inaccessible pairs, diagnostics, completeness), custom rules and a custom
host. Records come in both object and array forms. Deterministic for a seed and size;
the default size gives about 25 MB.

usage: gen_evaluate_request.py OUTPUT [--models N] [--seed S]
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import DOMAINS, MATERIALIZED, WORDS, cte_sql, generator_args, write_json  # noqa: E402

TYPES = ["varchar", "bigint", "integer", "numeric(18,2)", "timestamp", "date", "boolean", "text"]
LEVELS = ["staging", "intermediate/clean", "intermediate/enriched", "mart"]


def declaration(rng, kind, i):
    d = {"name": f"{kind}_{rng.choice(WORDS)}_{i}", "relative_path": f"models/{rng.choice(DOMAINS)}/{kind}s/{i}.yml"}
    if kind == "enum":
        d["members"] = [{"name": w.upper(), "value": j} for j, w in enumerate(rng.sample(WORDS, rng.randint(2, 6)))]
        d["value_type"] = "text"
    else:
        d["value"] = rng.choice([rng.randint(0, 10 ** 6), rng.random(), f"{rng.choice(WORDS)}", [1, 2.5, "x"],
                                 {"b": 1, "a": [True, None]}])
        d["render_as"] = rng.choice([None, "literal", "array"])
    if rng.random() < 0.3:
        return [d["name"], d["relative_path"], d.get("members", []), d.get("value"), d.get("value_type"),
                d.get("render_as")]
    return d


def model(rng, i):
    domain = rng.choice(DOMAINS)
    level = rng.choice(LEVELS)
    name = f"{domain}__{rng.choice(['stg', 'int', 'mart'])}_{rng.choice(WORDS)}_{i}"
    columns = []
    for j in range(rng.randint(4, 14)):
        col = {"name": f"{rng.choice(WORDS)}_{j}_id",
               ("data_type" if rng.random() < 0.5 else "type"): rng.choice(TYPES)}
        if rng.random() < 0.5:
            col["nullable"] = rng.random() < 0.5
        if rng.random() < 0.3:
            col["audit_count"] = rng.randint(0, 5)
        columns.append(col)
    typed = [{"name": c["name"], "type": c.get("type", c.get("data_type"))} for c in columns]
    sql = cte_sql(rng, name, typed, steps=(2, 6), label_tail="\t")
    m = {
        "name": name,
        "relative_path": f"models/{domain}/{level}/{name}.sql",
        "query_sql": sql,
        "authored_sql": sql,
        "config": {"materialized": rng.choice(MATERIALIZED), "contract": {"enforced": True},
                   "tags": [rng.choice(WORDS) for _ in range(3)],
                   "meta": {"owner": rng.choice(WORDS), "tier": rng.randint(1, 3), "score": rng.random()}},
        "references": [
            ([rng.choice(["ref", "source"]), f"{rng.choice(WORDS)}_{k}"] if rng.random() < 0.3 else
             {"ref_kind": rng.choice(["ref", "source"]), "ref_name": f"{rng.choice(WORDS)}_{k}",
              "ref_package": None if rng.random() < 0.8 else "pkg"})
            for k in range(rng.randint(1, 6))],
        "columns": columns,
        "enum_columns": [c["name"] for c in columns[:2]],
        "enum_declarations": [declaration(rng, "enum", f"{i}_{k}") for k in range(rng.randint(0, 2))],
        "constant_declarations": [declaration(rng, "constant", f"{i}_{k}") for k in range(rng.randint(0, 1))],
        "declared_audit_count": rng.randint(0, 4),
        "targeting_test_count": rng.randint(0, 9),
    }
    return m


def sql_test(rng, i, model_names):
    mode = rng.choice(["model", "model", "macro", "udf", "table_fn"])
    t = {
        "source_path": f"tests/unit/{rng.choice(DOMAINS)}/test_{rng.choice(WORDS)}__case_{i}.sql",
        "ownership_root": rng.choice(DOMAINS),
        "block_index": rng.randint(0, 5),
        "name": f"{rng.choice(WORDS)}__case_{i}",
        "explicit_name": None if rng.random() < 0.5 else f"case {i}",
        "mode": mode if rng.random() < 0.8 else {mode: None},
        "expected_model_names": rng.sample(model_names, 2),
        "assertion_names": [f"assert_{k}" for k in range(rng.randint(1, 4))],
        "assertion_target_model_names": rng.sample(model_names, 1),
        "target_model_names": rng.sample(model_names, rng.randint(1, 3)),
        "tested_resources": ([] if mode == "model" else
                             [{"kind": "macro" if mode == "macro" else mode, "name": f"fn_{rng.choice(WORDS)}"}]),
    }
    if rng.random() < 0.3:
        t["parent_name"] = t["name"]
        t["case_name"] = f"case_{i}"
        t["case_index"] = rng.randint(0, 20)
        t["case_fingerprint"] = f"{rng.getrandbits(128):032x}"
        t["parameter_schema"] = [["limit", "INTEGER", False], {"name": "label", "type": "TEXT", "nullable": True}]
        t["parameters"] = [{"name": "limit", "type": "INTEGER", "value": rng.randint(1, 100)},
                           ["label", "TEXT", rng.choice([None, "x", 1.5, {"k": [1, 2]}])]]
    return t


def scenario(rng, i, model_names):
    s = {"source_path": f"tests/scenarios/{rng.choice(WORDS)}__s_{i}.sql", "ownership_root": rng.choice(DOMAINS),
         "name": f"{rng.choice(WORDS)}__s_{i}", "expected_model_names": rng.sample(model_names, 2),
         "assertion_names": ["a", "b"], "assertion_target_model_names": rng.sample(model_names, 1),
         "target_model_names": rng.sample(model_names, 2)}
    if rng.random() < 0.5:
        s["description"] = f"scenario {i}: {rng.choice(WORDS)} arrives late"
    return s


def scope_declaration(rng, i):
    kind = rng.choice(["macro", "enum", "constant"])
    metadata = {}
    if kind == "macro":
        metadata["macro"] = {"parameters": ["a", "b"], "dependencies": [f"m_{i - 1}"], "source_digest": f"{i:064x}"}
    elif kind == "enum":
        metadata["enum"] = {"members": [{"name": w.upper()} for w in rng.sample(WORDS, 3)], "scalar_type": "text"}
    else:
        metadata["constant"] = ["INTEGER", rng.choice([None, "list"]), rng.choice([None, 3]), False, None]
    d = {"identity": f"decl:{i}", "kind": kind, "name": f"{kind}_{i}", "owner": rng.choice([None, "sales"]),
         "path": f"models/sales/_{kind}s/{i}.sql", "line": rng.randint(1, 200), "column": 1,
         "scope": rng.choice(["global", "inherited", "local", "private"]), "role": f"{kind}s",
         "role_root": f"models/sales/_{kind}s", "bucket_path": rng.choice([None, "core"]),
         "ownership_root": "sales", "owning_path": None, "metadata": metadata}
    if rng.random() < 0.2:
        return [d.get(k) for k in ["identity", "kind", "name", "owner", "path", "line", "column", "scope", "role",
                                   "visibility", "role_root", "bucket_path", "ownership_root", "owning_path",
                                   "metadata"]]
    return d


def scope_index(rng, models):
    resources = []
    for i, m in enumerate(models):
        resources.append({"identity": f"model:{i}", "kind": "model", "name": m["name"], "path": m["relative_path"],
                          "ownership_root": m["relative_path"].split("/")[1], "ownership_root_kind": None})
    for i in range(len(models) // 10):
        resources.append([f"fn:{i}", "function", f"fn_{i}", f"functions/fn_{i}.sql", "sales", "model"])
    n = len(models)
    return {
        "schema_version": 2,
        "ownership_roots": [{"path": d, "resource_kind": "model"} for d in DOMAINS] + [["tests", None]],
        "resources": resources,
        "declarations": [scope_declaration(rng, i) for i in range(n // 4)],
        "usages": [{"consumer": f"model:{rng.randrange(n)}", "declaration": f"decl:{rng.randrange(n // 4)}",
                    "kind": rng.choice(["runtime", "generated", "declaration_dependency"]),
                    "through": rng.choice([None, "macro"]), "enum_member": None} for _ in range(n)],
        "grants": [[f"model:{rng.randrange(n)}", f"decl:{rng.randrange(n // 4)}", "tests", "expected_model"]
                   for _ in range(n // 5)],
        "visibility": [{"resource": f"model:{rng.randrange(n)}", "declaration": f"decl:{rng.randrange(n // 4)}",
                        "reason": rng.choice(["global", "inherited_ancestor", "local_owner"])} for _ in range(n)],
        "inaccessible": [{"resource": f"model:{rng.randrange(n)}", "declaration": f"decl:{rng.randrange(n // 4)}",
                          "reason": "sibling_scope"} for _ in range(n // 5)],
        "diagnostics": [{"code": f"S{rng.randint(1, 24):03d}", "message": "declaration shadows another",
                         "severity": rng.choice(["error", "warning"]), "path": "models/x.sql", "line": 3,
                         "column": None} for _ in range(n // 20)],
        "complete": True,
        "completeness": {"discovery": True, "static_visibility": True, "runtime_usage": False,
                         "relationships": True, "placement": True, "promotion_impact": False},
    }


def main():
    args = generator_args(models=3500, seed=11)
    rng = random.Random(args.seed)
    models = [model(rng, i) for i in range(args.models)]
    names = [m["name"] for m in models]
    request = {
        "version": 1,
        "project_dir": "/srv/projects/warehouse",
        "config": {"select": ["QVRT", "XQVRT"], "ignore": ["QVRTS5"], "thresholds": {"min_tests_per_model": 1},
                   "rule_exceptions": [{"rule": "QVRTS201", "path": models[0]["relative_path"], "reason": "legacy"}],
                   "layout": {"domain_roots": DOMAINS}, "cache": {"enabled": True, "require_cacheable": False}},
        "models": models,
        "sql_tests": [sql_test(rng, i, names) for i in range(args.models)],
        "sql_scenarios": [scenario(rng, i, names) for i in range(args.models // 4)],
        "public_enums": [declaration(rng, "enum", f"p{i}") for i in range(args.models // 20)],
        "public_constants": [declaration(rng, "constant", f"p{i}") for i in range(args.models // 20)],
        "scope_index": scope_index(rng, models),
        "custom_rules": [{"code": f"XQVRTA{i:03d}", "family": "custom", "slug": f"custom-{i}", "message": "m",
                          "remediation": "Fix it.", "implementation_fingerprint": f"{i:064x}", "source": "rules.py",
                          "source_line": i, "test_case_count": 3} for i in range(20)],
        "custom_host": {"program": "python3", "arguments": ["-m", "host"], "timeout_millis": 30000,
                        "runtime_version": "1.2", "payload": {"options": {"strict": True}}},
        "project_fingerprint": None,
    }
    write_json(args.output, request)


if __name__ == "__main__":
    main()
