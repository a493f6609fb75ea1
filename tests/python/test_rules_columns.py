"""Column type names, minimum coverage, and the rules that run with the first model only,
end to end through evaluate_json with the real catalogue texts."""
import json

import pytest

import _vesk_native as native
from conftest import custom_rule, evaluate, model

CATALOGUE = {entry["code"]: entry for entry in json.loads(native.catalogue_json())["rules"]}


def fault(code, path, message, remediation=None, line=1, column=1):
    return {"code": code, "path": path, "line": line, "column": column, "message": message,
            "remediation": CATALOGUE[code]["remediation"] if remediation is None else remediation}


def column(name, data_type):
    return {"name": name, "type": data_type}


def covered(relative_path, sql="select 1 as one", audits=1, tests=1, **facts):
    return model(relative_path, sql, declared_audit_count=audits, targeting_test_count=tests, **facts)


def run(models, select, cache=False, **settings):
    return evaluate({"config": {"select": select, "cache": {"enabled": cache}, **settings}, "models": models})


def test_column_type_rules():
    columns = [column("is_active", "bool"), column("IS_ACTIVE", "varchar"), column("updated_at", "timestamptz"),
               column("loaded_at", "datetime"), column("is_closed_at", "timestamp"), column("birth_date", "date32"),
               column("ts", "int"), {"name": "has_items"}]
    result = run([covered("models/orders.sql", columns=columns)], ["QVRTN"])
    path = "models/orders.sql"
    assert result["faults"] == [
        fault("QVRTN001", path, "column has_items implies BOOLEAN but is typed "),
        fault("QVRTN001", path, "column is_active implies BOOLEAN but is typed BOOL"),
        fault("QVRTN001", path, "column is_closed_at implies BOOLEAN but is typed TIMESTAMP"),
        fault("QVRTN002", path, "column loaded_at implies a timestamp but is typed DATETIME"),
        fault("QVRTN003", path, "column birth_date implies DATE but is typed DATE32"),
    ]
    assert fault("QVRTN001", path, "")["remediation"].startswith("Declare this is_/has_/can_ column as BOOLEAN")
    # The legacy key "data_type" is read as the type.
    legacy = run([covered(path, columns=[{"name": "order_date", "data_type": "Date"}])], ["QVRTN"])
    assert legacy["faults"] == []


def test_coverage_rules_with_thresholds_and_overrides():
    models = [covered("models/mart/a.sql", audits=0, tests=2), covered("models/sales/orders.sql", tests=1),
              covered("other/b.sql", tests=2), covered("models/mart/c.sql", tests=1)]
    overrides = [{"paths": ["models/mart/*"], "thresholds": {"min_tests_per_model": 5}, "reason": "marts"},
                 {"paths": ["models/*"], "thresholds": {"min_tests_per_model": 2}, "reason": "all models"},
                 {"paths": ["models/mart/a.sql"], "thresholds": {"min_audits_per_model": 0}, "reason": "a"}]
    result = run(models, ["QVRTX001", "QVRTX002"], thresholds={"min_tests_per_model": 3},
                 threshold_overrides=overrides)
    assert result["faults"] == [
        fault("QVRTX002", "models/mart/c.sql", "model c has 1 tests; 2 required"),
        fault("QVRTX002", "models/sales/orders.sql", "model orders has 1 tests; 2 required"),
        fault("QVRTX002", "other/b.sql", "model b has 2 tests; 3 required"),
    ]
    assert "\n\nTEST();\n" in result["faults"][0]["remediation"]


def test_coverage_defaults_and_a_threshold_of_zero():
    orders = covered("models/orders.sql", audits=0, tests=0)
    assert run([orders], ["QVRTX001", "QVRTX002"])["faults"] == [
        fault("QVRTX001", "models/orders.sql", "model orders has 0 audits; 1 required"),
        fault("QVRTX002", "models/orders.sql", "model orders has 0 tests; 1 required"),
    ]
    assert run([orders], ["QVRTX001", "QVRTX002"],
               thresholds={"min_audits_per_model": 0, "min_tests_per_model": 0})["faults"] == []


PUBLIC_ENUMS = [
    {"name": "order_status", "relative_path": "enums/sales/order_status.yml",
     "members": [{"name": "open", "value": 1}, {"name": "closed", "value": 2.0}]},
    {"name": "status", "relative_path": "enums/status.yml",
     "members": [{"name": "closed", "value": 2.0}, {"name": "open", "value": 1}]},
    {"name": "ticket_status", "relative_path": "enums/support/ticket_status.yml",
     "members": [{"name": "closed", "value": 2}, {"name": "open", "value": 1}]},
]


def project_request(project, cache=True):
    # Models out of path order: the project-wide faults go with models/a.sql, the first by path.
    models = [covered("models/z.sql"), covered("models/a.sql"), covered("models/m.sql",
              enum_declarations=[{"name": "local_status", "relative_path": "models/m.yml",
                                  "members": [{"name": "open", "value": 1}, {"name": "closed", "value": 2}]}])]
    return {"project_dir": str(project), "project_fingerprint": "fixed",
            "config": {"select": ["QVRTH101", "QVRTH201"], "domains": ["sales", "finance"],
                       "cache": {"enabled": cache}},
            "models": models, "public_enums": PUBLIC_ENUMS,
            "public_constants": [{"name": "rate", "relative_path": "constants/finance/rate.yml"}]}


EXPECTED_PROJECT_FAULTS = [
    fault("QVRTH101", "enums/status.yml", "enum status duplicates order_status"),
    fault("QVRTH201", "enums/status.yml", "public declaration status has no configured domain folder",
          "Move this declaration under enums/sales|finance/ at this file path."),
    fault("QVRTH201", "enums/support/ticket_status.yml",
          "public declaration ticket_status has no configured domain folder",
          "Move this declaration under enums/sales|finance/ at this file path."),
    fault("QVRTH101", "models/m.yml", "enum local_status duplicates ticket_status"),
]


def test_project_wide_faults_appear_once_and_come_back_from_the_cache(tmp_path):
    request = project_request(tmp_path)
    first = evaluate(request)
    assert first["faults"] == EXPECTED_PROJECT_FAULTS
    assert (first["evaluated_models"], first["cache_hits"], first["cache_misses"]) == (3, 0, 3)
    # Only the first model's cached list holds them.
    stored = {}
    for path in (tmp_path / "target" / "vesk-cache").iterdir():
        stored[path.name] = json.loads(path.read_text())["value"]
    assert sorted(len(faults) for faults in stored.values()) == [0, 0, 4]

    second = evaluate(request)
    assert (second["evaluated_models"], second["cache_hits"], second["cache_misses"]) == (3, 3, 0)
    assert second["faults"] == first["faults"]
    # With the cache off they are computed again, still once.
    assert evaluate(project_request(tmp_path, cache=False))["faults"] == EXPECTED_PROJECT_FAULTS


def test_project_wide_rules_need_a_model(tmp_path):
    request = project_request(tmp_path, cache=False)
    request["models"] = []
    result = evaluate(request)
    assert result["faults"] == [] and result["evaluated_models"] == 0


def test_custom_rule_harness_cases(host):
    rules = [custom_rule("XQVRTA001", test_case_count=0),
             dict(custom_rule("XQVRTB002", test_case_count=2), source="rules/checks.py", source_line=12),
             dict(custom_rule("XQVRTC003", test_case_count=3), source="rules/checks.py", source_line=40,
                  source_column=5),
             custom_rule("XQVRTD004", enabled=False, test_case_count=0)]

    def faults_with(**thresholds):
        request = {"config": {"select": ["XQVRT"], "thresholds": thresholds, "cache": {"enabled": False}},
                   "custom_rules": rules, "custom_host": host(),
                   "models": [covered("models/b.sql"), covered("models/a.sql")]}
        return evaluate(request)["faults"]

    message = "custom rule {} has {} harness cases; {} required"
    assert faults_with() == [fault("QVRTX201", "vesk", message.format("XQVRTA001", 0, 1))]
    assert faults_with(min_custom_rule_test_cases=3) == [
        fault("QVRTX201", "rules/checks.py", message.format("XQVRTB002", 2, 3), line=12),
        fault("QVRTX201", "vesk", message.format("XQVRTA001", 0, 3)),
    ]
    assert faults_with(min_custom_rule_test_cases=0) == []


def test_project_wide_faults_follow_the_first_model_whatever_the_cache_holds(tmp_path):
    # The cache keys below do not change with the set of models or with other models'
    # facts (the project fingerprint is given), yet the project-wide faults must.
    enums = [{"name": "a", "relative_path": "enums/sales/a.yml"}, {"name": "b", "relative_path": "enums/sales/b.yml"}]
    duplicate = [fault("QVRTH101", "enums/sales/b.yml", "enum b duplicates a")]

    def run_with(*models):
        return evaluate({"project_dir": str(tmp_path), "project_fingerprint": "fixed",
                         "config": {"select": ["QVRTH101"]}, "public_enums": enums, "models": list(models)})

    def counts(result):
        return result["evaluated_models"], result["cache_hits"], result["cache_misses"]

    b, c = covered("models/b.sql"), covered("models/c.sql")
    assert run_with(b, c)["faults"] == duplicate
    # A model now sorts before b: b's cached list held them, and they still appear once.
    a = covered("models/a.sql")
    result = run_with(a, b, c)
    assert counts(result) == (3, 2, 1) and result["faults"] == duplicate
    # a goes away again: b, served from the cache, is first once more.
    result = run_with(c, b)
    assert counts(result) == (2, 2, 0) and result["faults"] == duplicate
    # Another model's enum declarations change while the first model is served from the cache.
    c_with_enum = covered("models/c.sql", enum_declarations=[{"name": "c", "relative_path": "models/c.yml"}])
    result = run_with(b, c_with_enum)
    assert counts(result) == (2, 1, 1)
    assert result["faults"] == duplicate + [fault("QVRTH101", "models/c.yml", "enum c duplicates b")]
    # And c without its enum again: b is served from the cache, and c.yml's fault goes.
    result = run_with(b, c)
    assert counts(result) == (2, 1, 1) and result["faults"] == duplicate


@pytest.mark.parametrize("sql, references, passthrough", [
    ("with s as (select * from __ref('a')) select * from s", 1, True),
    ("with s as (select * from __ref('a')) select * from s", 2, False),
    ("with s as (select * from __ref('a')) select * from S", 1, False),
    ("with s as (select * from __ref('a')) select * from s where x = 1", 1, False),
])
def test_passthrough_models_need_no_audits_or_tests(sql, references, passthrough):
    refs = [{"ref_kind": "model", "ref_name": f"r{i}"} for i in range(references)]
    result = run([covered("models/p.sql", sql, audits=0, tests=0, references=refs,
                          columns=[column("is_open", "int")])], ["QVRTN001", "QVRTX001", "QVRTX002"])
    # The column rules still speak for a passthrough model.
    assert [f["code"] for f in result["faults"]] == \
        ["QVRTN001"] + ([] if passthrough else ["QVRTX001", "QVRTX002"])


def cache_files(project):
    folder = project / "target" / "vesk-cache"
    return {path.name: path.read_bytes() for path in folder.iterdir()} if folder.exists() else {}


def test_cached_lists_keep_the_block_order_and_a_second_run_changes_nothing(tmp_path):
    # One first model breaking every rule of these blocks: the cache file keeps the
    # faults as the blocks made them (columns in their order, audits, tests, then the
    # project-wide rules), before the result's final sort.
    first = covered("models/a.sql", audits=0, tests=0,
                    columns=[column("order_date", "varchar"), column("is_paid", "int"), column("paid_at", "date")])
    request = {"project_dir": str(tmp_path), "project_fingerprint": "fixed",
               "config": {"select": ["QVRTN", "QVRTX001", "QVRTX002", "QVRTH101", "QVRTH201"],
                          "domains": ["sales"]},
               "models": [covered("models/b.sql"), first],
               "public_enums": [{"name": "x", "relative_path": "enums/sales/x.yml"},
                                {"name": "y", "relative_path": "enums/y.yml"}]}
    result = evaluate(request)
    assert (result["evaluated_models"], result["cache_hits"], result["cache_misses"]) == (2, 0, 2)
    stored = cache_files(tmp_path)
    lists = sorted((json.loads(text)["value"] for text in stored.values()), key=len)
    assert lists[0] == []
    assert [(f["code"], f["path"], f["message"]) for f in lists[1]] == [
        ("QVRTN003", "models/a.sql", "column order_date implies DATE but is typed VARCHAR"),
        ("QVRTN001", "models/a.sql", "column is_paid implies BOOLEAN but is typed INT"),
        ("QVRTN002", "models/a.sql", "column paid_at implies a timestamp but is typed DATE"),
        ("QVRTX001", "models/a.sql", "model a has 0 audits; 1 required"),
        ("QVRTX002", "models/a.sql", "model a has 0 tests; 1 required"),
        ("QVRTH101", "enums/y.yml", "enum y duplicates x"),
        ("QVRTH201", "enums/y.yml", "public declaration y has no configured domain folder"),
    ]
    assert lists[1][-1]["remediation"] == "Move this declaration under enums/sales/ at this file path."
    # Served from the cache: the same answer, and not one byte of any cache file changes.
    again = evaluate(request)
    assert (again["evaluated_models"], again["cache_hits"], again["cache_misses"]) == (2, 2, 0)
    assert again["faults"] == result["faults"]
    assert cache_files(tmp_path) == stored


def test_a_passthrough_first_model_still_carries_the_project_wide_rules():
    sql = "with s as (select * from __ref('a')) select * from s"
    passthrough = covered("models/a.sql", sql, audits=0, tests=0, references=[{"ref_kind": "model", "ref_name": "a"}])
    request = {"config": {"select": ["QVRTH101", "QVRTX001", "QVRTX002"], "cache": {"enabled": False}},
               "models": [covered("models/b.sql", audits=0), passthrough],
               "public_enums": [{"name": "x", "relative_path": "enums/sales/x.yml"},
                                {"name": "y", "relative_path": "enums/sales/y.yml"}]}
    assert evaluate(request)["faults"] == [
        fault("QVRTH101", "enums/sales/y.yml", "enum y duplicates x"),
        fault("QVRTX001", "models/b.sql", "model b has 0 audits; 1 required"),
    ]


def test_an_exception_for_a_project_wide_fault_holds_whichever_model_the_cache_serves_first(tmp_path):
    # The project-wide fault was cached with a.sql; once a.sql is gone, b.sql (served from
    # the cache) comes first. The fault must still be there for its exception to cover,
    # or the exception would be reported stale.
    (tmp_path / "enums").mkdir()
    (tmp_path / "enums" / "y.yml").write_text("y")
    enums = [{"name": "x", "relative_path": "enums/sales/x.yml"}, {"name": "y", "relative_path": "enums/y.yml"}]

    def run_with(*models):
        return evaluate({"project_dir": str(tmp_path), "project_fingerprint": "fixed",
                         "config": {"select": ["QVRTH101"],
                                    "rule_exceptions": [{"rule": "QVRTH101", "path": "enums/y.yml",
                                                         "reason": "kept apart on purpose"}]},
                         "public_enums": enums, "models": list(models)})

    a, b = covered("models/a.sql"), covered("models/b.sql")
    first = run_with(a, b)
    assert (first["faults"], first["cache_hits"], first["cache_misses"]) == ([], 0, 2)
    alone = run_with(b)
    assert (alone["faults"], alone["cache_hits"], alone["cache_misses"]) == ([], 1, 0)


def test_negative_zero_members_are_zero():
    enums = [{"name": "x", "relative_path": "enums/sales/x.yml", "members": [{"name": "n", "value": -0.0}]},
             {"name": "y", "relative_path": "enums/sales/y.yml", "members": [{"name": "n", "value": 0.0}]},
             {"name": "z", "relative_path": "enums/sales/z.yml", "members": [{"name": "n", "value": 0}]}]
    request = {"config": {"select": ["QVRTH101"]}, "models": [covered("models/a.sql")], "public_enums": enums}
    assert evaluate(request)["faults"] == [fault("QVRTH101", "enums/sales/y.yml", "enum y duplicates x")]


def test_harness_cases_are_counted_afresh_when_the_first_model_is_served_from_the_cache(tmp_path, host):
    # A custom rule's test_case_count is in no cache key, yet it decides QVRTX201.
    def run_with(cases):
        return evaluate({"project_dir": str(tmp_path), "project_fingerprint": "fixed",
                         "config": {"select": ["XQVRT"], "cache": {"enabled": True, "require_cacheable": True}},
                         "custom_rules": [custom_rule("XQVRTA001", test_case_count=cases)], "custom_host": host(),
                         "models": [covered("models/a.sql")]})

    before = run_with(0)
    assert (before["faults"], before["cache_misses"]) == (
        [fault("QVRTX201", "vesk", "custom rule XQVRTA001 has 0 harness cases; 1 required")], 1)
    after = run_with(1)
    assert (after["faults"], after["cache_hits"], after["cache_misses"]) == ([], 1, 0)


def test_a_twin_model_served_from_the_first_ones_cache_file_does_not_repeat_project_wide_faults(tmp_path):
    # Two identical models share one cache file and one key: the second is served from
    # the file the first has just written, within the same evaluation.
    twin = covered("models/a.sql")
    request = {"project_dir": str(tmp_path), "project_fingerprint": "fixed", "config": {"select": ["QVRTH101"]},
               "public_enums": [{"name": "x", "relative_path": "enums/sales/x.yml"},
                                {"name": "y", "relative_path": "enums/sales/y.yml"}],
               "models": [twin, dict(twin)]}
    expected = [fault("QVRTH101", "enums/sales/y.yml", "enum y duplicates x")]
    result = evaluate(request)
    assert (result["faults"], result["evaluated_models"], result["cache_hits"], result["cache_misses"]) == (
        expected, 2, 1, 1)
    request["config"]["cache"] = {"enabled": False}
    assert evaluate(request)["faults"] == expected
