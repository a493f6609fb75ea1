"""The per-model result cache, seen through evaluate_json."""
import hashlib
import json

import pytest

from conftest import custom_rule, evaluate, evaluate_error, fault, model


def cache_file(project, relative_path):
    return project / "target" / "vesk-cache" / (hashlib.sha256(relative_path.encode()).hexdigest() + ".json")


def schema(*names):
    """A models/schema.toml that declares each named model as a table."""
    return "".join(f'[{name}]\nmaterialized = "table"\n' for name in names)


def counts(result):
    return result["evaluated_models"], result["cache_hits"], result["cache_misses"]


@pytest.fixture
def project(tmp_path):
    (tmp_path / "models" / "sales").mkdir(parents=True)
    (tmp_path / "models" / "sales" / "orders.sql").write_text("select 1 as order_id\n")
    (tmp_path / "models" / "schema.toml").write_text(schema())
    return tmp_path


def request_for(project, select=("QVRTS201",), models=None, **settings):
    if models is None:
        models = [model("models/sales/orders.sql"), model("models/sales/customers.sql"), model("models/mart/revenue.sql")]
    return {"project_dir": str(project), "config": {"select": list(select), **settings}, "models": models}


def test_second_run_hits_for_every_model(project):
    request = request_for(project)
    assert counts(evaluate(request)) == (3, 0, 3)
    for m in request["models"]:
        text = cache_file(project, m["relative_path"]).read_text()
        envelope = json.loads(text)
        assert list(envelope) == ["identity", "schema", "value"] and envelope["schema"] == 1
        assert envelope["value"] == [] and len(envelope["identity"]) == 64
        assert "\n" not in text
    second = evaluate(request)
    assert counts(second) == (3, 3, 0)
    assert second["faults"] == []


def test_cached_faults_are_returned_then_ignores_apply(project):
    ignore = [{"rules": ["QVRTS201"], "paths": ["models/mart/*.sql"], "reason": "marts may select *"}]
    request = request_for(project, rule_ignores=ignore)
    evaluate(request)
    for path in ["models/sales/orders.sql", "models/mart/revenue.sql"]:
        stored = cache_file(project, path)
        envelope = json.loads(stored.read_text())
        envelope["value"] = [fault("QVRTS201", path, 3, 8, "SELECT * outside an import CTE")]
        stored.write_text(json.dumps(envelope, sort_keys=True, separators=(",", ":")))
    result = evaluate(request)
    assert counts(result) == (3, 3, 0)
    assert result["faults"] == [fault("QVRTS201", "models/sales/orders.sql", 3, 8, "SELECT * outside an import CTE")]


def test_a_changed_model_misses_once(project):
    request = request_for(project)
    evaluate(request)
    request["models"][1]["query_sql"] = "select 2 as customer_id"
    assert counts(evaluate(request)) == (3, 2, 1)
    assert counts(evaluate(request)) == (3, 3, 0)


def test_a_changed_configuration_misses_every_model(project):
    evaluate(request_for(project))
    assert counts(evaluate(request_for(project, domains=["sales"]))) == (3, 0, 3)
    assert counts(evaluate(request_for(project, select=["QVRTS", "QVRTN"]))) == (3, 0, 3)


@pytest.mark.parametrize("content", [
    b"not json",
    b"",
    b"\xff\xfe garbage",
    b'{"identity":"',
    b'{"identity":"0000","schema":1,"value":[]}',
    "schema 2",
])
def test_unusable_cache_files_are_silent_misses(project, content):
    request = request_for(project)
    evaluate(request)
    stored = cache_file(project, "models/sales/orders.sql")
    good = stored.read_bytes()
    if content == "schema 2":
        content = good.replace(b'"schema":1', b'"schema":2')
    stored.write_bytes(content)
    assert counts(evaluate(request)) == (3, 2, 1)
    assert stored.read_bytes() == good  # replaced by the write after the miss
    # A truncated copy of a good file is a miss as well.
    stored.write_bytes(good[: len(good) // 2])
    assert counts(evaluate(request)) == (3, 2, 1)


def test_a_folder_in_place_of_a_cache_file_fails(project):
    request = request_for(project)
    stored = cache_file(project, "models/sales/orders.sql")
    stored.mkdir(parents=True)
    message = evaluate_error(request)
    assert message.startswith(f"could not read vesk cache: cache operation failed: {stored}: ")


def test_project_wide_rules_tie_the_cache_to_the_project_files(project):
    request = request_for(project, select=["QVRTX001"])
    assert counts(evaluate(request)) == (3, 0, 3)
    assert counts(evaluate(request)) == (3, 3, 0)
    (project / "README.md").write_text("not a project file\n")
    (project / "target" / "other.sql").write_text("select 1\n")
    assert counts(evaluate(request)) == (3, 3, 0)
    (project / "models" / "schema.toml").write_text(schema("orders"))
    assert counts(evaluate(request)) == (3, 0, 3)
    # Public declarations and SQL tests count as well.
    request["public_enums"] = [{"name": "status", "relative_path": "enums/status.sql"}]
    assert counts(evaluate(request)) == (3, 0, 3)
    # A supplied project fingerprint takes the place of the files.
    request["project_fingerprint"] = "build-42"
    assert counts(evaluate(request)) == (3, 0, 3)
    (project / "models" / "schema.toml").write_text(schema("orders", "customers"))
    assert counts(evaluate(request)) == (3, 3, 0)
    request["project_fingerprint"] = "build-43"
    assert counts(evaluate(request)) == (3, 0, 3)


def test_model_local_rules_ignore_the_project_files(project):
    request = request_for(project, select=["QVRTS201"])
    evaluate(request)
    (project / "models" / "schema.toml").write_text(schema("orders"))
    request["sql_tests"] = []
    assert counts(evaluate(request)) == (3, 3, 0)


@pytest.mark.parametrize("cache", [{"enabled": False}, {}, {"require_cacheable": True}])
def test_cache_switched_off(project, cache):
    request = request_for(project, cache=cache)
    assert counts(evaluate(request)) == (3, 0, 3)
    assert counts(evaluate(request)) == (3, 0, 3)
    assert not (project / "target").exists()


def test_custom_rules_need_cacheable_results(project, host):
    request = request_for(project, select=["XQVRT"])
    request["custom_rules"] = [custom_rule("XQVRTA001")]
    request["custom_host"] = host()
    assert counts(evaluate(request)) == (3, 0, 3)
    assert not (project / "target").exists()
    request["config"]["cache"] = {"enabled": True, "require_cacheable": True}
    assert counts(evaluate(request)) == (3, 0, 3)
    assert counts(evaluate(request)) == (3, 3, 0)


@pytest.mark.parametrize("path", ["./a.sql", "/a.sql", "a\\b.sql", "models/../a.sql", ""])
def test_model_paths_must_be_repository_paths_with_the_cache_on(project, path):
    # The cache key refuses the path (test_messages.py has the message); without the
    # cache the model is evaluated, and the selected rule finds nothing in it.
    request = request_for(project, models=[model(path)])
    assert evaluate_error(request).startswith("invalid vesk lifecycle: path must be repository-relative POSIX text: ")
    request["config"]["cache"] = {"enabled": False}
    assert counts(evaluate(request)) == (1, 0, 1)


def test_models_sharing_a_path_share_a_file(project):
    models = [model("models/a.sql", "select 1 as a"), model("models/a.sql", "select 2 as b")]
    request = request_for(project, models=models)
    assert counts(evaluate(request)) == (2, 0, 2)
    assert counts(evaluate(request)) == (2, 0, 2)
    assert len(list((project / "target" / "vesk-cache").iterdir())) == 1


def test_files_written_before_a_failure_stay(project):
    models = [model("models/a.sql"), model("models/z.sql", "not a query")]
    assert evaluate_error(request_for(project, models=models)).startswith("could not parse models/z.sql for vesk: ")
    assert cache_file(project, "models/a.sql").exists()
    assert counts(evaluate(request_for(project, models=models[:1]))) == (1, 1, 0)


def test_cache_identity_is_the_digest_of_the_documented_bytes(project, host):
    """An independent reckoning of the bytes behind one model's cache key: the ruleset
    fingerprint (selected rules, then the configuration, in declaration order), the
    project fingerprint (seed, then public declarations, SQL tests and scenarios in
    declaration order) and the canonical identity document holding the model's facts."""
    import _vesk_native as native

    def compact(value, sort=False):
        return json.dumps(value, separators=(",", ":"), ensure_ascii=False, sort_keys=sort)

    def sha(text):
        return hashlib.sha256(text if isinstance(text, bytes) else text.encode("utf-8")).hexdigest()

    rule = custom_rule("XQVRTA001")
    the_model = {
        "name": "orders", "relative_path": "models/sales/orders.sql", "query_sql": "select 1 as id\n",
        "authored_sql": "select 1 as id -- é\n",
        "config": {"materialized": "table", "contract": {"enforced": True, "b": [1, "x"]}},
        "references": [{"ref_kind": "model", "ref_name": "stg"}, ["source", "raw.t", "pkg"]],
        "columns": [{"name": "id", "data_type": "INT", "audit_count": 2}, {"name": "is_ok", "nullable": False}],
        "enum_columns": ["status"],
        "enum_declarations": [{"name": "s", "relative_path": "e.yml", "members": [{"name": "a", "value": {"y": 1, "x": 2}}]}],
        "constant_declarations": [{"name": "c", "relative_path": "c.yml", "value": 5, "render_as": "number"}],
        "declared_audit_count": 1, "targeting_test_count": 7,
    }
    request = request_for(project, select=["QVRTX001", "XQVRTA001"], models=[the_model],
                          cache={"enabled": True, "require_cacheable": True})
    request["custom_rules"] = [rule]
    request["custom_host"] = host()
    request["project_fingerprint"] = "seed-1"
    request["public_enums"] = [{"name": "status", "relative_path": "enums/status.yml",
                                "members": [{"name": "a", "value": 1}, {"name": "b"}], "value": {"z": 1, "a": 2}}]
    request["public_constants"] = [["limit", "constants/limit.yml", [], 10, "INTEGER"]]
    request["sql_tests"] = [{
        "source_path": "tests/unit/test_orders__x.sql", "ownership_root": "sales", "block_index": 0, "name": "t",
        "case_index": 0, "parameter_schema": [{"name": "p", "type": "INT", "nullable": True}],
        "parameters": [{"name": "p", "type": "INT", "value": {"b": 1, "a": [2, None]}}], "mode": {"udf": None},
        "expected_model_names": ["orders"], "assertion_names": [], "assertion_target_model_names": [],
        "target_model_names": ["orders"], "tested_resources": [{"kind": {"macro": None}, "name": "m"},
                                                               {"kind": "table_fn", "name": "fn"}]}]
    request["sql_scenarios"] = [{"source_path": "tests/scenarios/orders__late.sql", "ownership_root": "sales",
                                 "name": "orders__late", "expected_model_names": [], "assertion_names": [],
                                 "assertion_target_model_names": [], "target_model_names": ["orders"]}]
    result = evaluate(request)
    assert counts(result) == (1, 0, 1)

    # Ruleset fingerprint: the selected catalogue entries, then the configuration.
    catalogue = {entry["code"]: entry for entry in json.loads(native.catalogue_json())["rules"]}
    custom_entry = {"code": rule["code"], "family": rule["family"], "slug": rule["slug"], "message": rule["message"],
                    "remediation": rule["remediation"], "guidance": None,
                    "implementation_fingerprint": rule["implementation_fingerprint"], "enabled_by_default": True,
                    "project_wide": False, "custom": True}
    selected = [catalogue["QVRTX001"], catalogue["QVRTX201"], custom_entry]
    empty = project / "empty"
    empty.mkdir()
    (empty / "velmoric_project.toml").write_text("[project]\nname = 'x'\n", encoding="utf-8")
    configuration = json.loads(native.load_config_json(str(empty)))
    configuration["select"] = ["QVRTX001", "XQVRTA001"]
    configuration["cache"] = {"enabled": True, "require_cacheable": True}
    ruleset = sha("[" + compact(selected) + "," + compact(configuration) + "]")
    assert result["ruleset_fingerprint"] == ruleset

    # Project fingerprint: the seed's bytes, then the request's project facts.
    declaration = {"name": "status", "relative_path": "enums/status.yml",
                   "members": [{"name": "a", "value": 1}, {"name": "b", "value": None}], "value": {"z": 1, "a": 2},
                   "value_type": None, "render_as": None}
    constant = {"name": "limit", "relative_path": "constants/limit.yml", "members": [], "value": 10,
                "value_type": "INTEGER", "render_as": None}
    sql_test = {"source_path": "tests/unit/test_orders__x.sql", "ownership_root": "sales", "block_index": 0,
                "name": "t", "explicit_name": None, "parent_name": None, "case_name": None, "case_index": 0,
                "case_fingerprint": None, "parameter_schema": [{"name": "p", "type": "INT", "nullable": True}],
                "parameters": [{"name": "p", "type": "INT", "value": {"b": 1, "a": [2, None]}}], "mode": "udf",
                "expected_model_names": ["orders"], "assertion_names": [], "assertion_target_model_names": [],
                "target_model_names": ["orders"],
                "tested_resources": [{"kind": "macro", "name": "m"}, {"kind": "table_fn", "name": "fn"}]}
    scenario = {"source_path": "tests/scenarios/orders__late.sql", "ownership_root": "sales", "name": "orders__late",
                "description": None, "expected_model_names": [], "assertion_names": [],
                "assertion_target_model_names": [], "target_model_names": ["orders"]}
    facts_text = "[" + compact([declaration]) + "," + compact([constant]) + "," + compact([sql_test]) + "," + \
        compact([scenario]) + "]"
    project_fingerprint = sha(b"seed-1" + facts_text.encode("utf-8"))

    # The identity document, in canonical form, with every fact of the model.
    facts = {
        "name": "orders", "relative_path": "models/sales/orders.sql", "query_sql": "select 1 as id\n",
        "authored_sql": "select 1 as id -- é\n", "config": the_model["config"],
        "references": [{"ref_kind": "model", "ref_name": "stg", "ref_package": None},
                       {"ref_kind": "source", "ref_name": "raw.t", "ref_package": "pkg"}],
        "columns": [{"name": "id", "type": "INT", "nullable": None, "audit_count": 2},
                    {"name": "is_ok", "type": "", "nullable": False, "audit_count": 0}],
        "enum_columns": ["status"],
        "enum_declarations": [{"name": "s", "relative_path": "e.yml", "members": [{"name": "a", "value": {"y": 1, "x": 2}}],
                               "value": None, "value_type": None, "render_as": None}],
        "constant_declarations": [{"name": "c", "relative_path": "c.yml", "members": [], "value": 5,
                                   "value_type": None, "render_as": "number"}],
        "declared_audit_count": 1, "targeting_test_count": 7,
    }
    document = {
        "schema_version": 1, "required_capabilities": [],
        "identity": {"producer": "velmoric-vesk", "fact_schema": "velmoric-vesk-model-v1", "runtime": "0.75.1",
                     "rule_pack": ruleset, "configuration": project_fingerprint},
        "inputs": [{"path": "models/sales/orders.sql", "fingerprint": "compiled-model-v1", "facts": facts}],
        "cache_identity_schema": 2, "supported_capabilities": [],
    }
    key = sha(compact(document, sort=True))
    stored = cache_file(project, "models/sales/orders.sql").read_text(encoding="utf-8")
    assert stored == compact({"identity": key, "schema": 1, "value": []}, sort=True)


def test_the_cache_folder_is_made_with_every_missing_folder_above_it(tmp_path):
    project = tmp_path / "not" / "there"
    request = request_for(project, models=[model("models/a.sql")])
    assert counts(evaluate(request)) == (1, 0, 1)
    assert cache_file(project, "models/a.sql").is_file()
    assert counts(evaluate(request)) == (1, 1, 0)
    # With the cache off, or nothing selected, no folder is made.
    elsewhere = tmp_path / "elsewhere"
    for settings, expected in (({"cache": {"enabled": False}}, (1, 0, 1)), ({"select": []}, (0, 0, 0))):
        other = {**request, "project_dir": str(elsewhere), "config": {**request["config"], **settings}}
        assert counts(evaluate(other)) == expected
        assert not elsewhere.exists()
