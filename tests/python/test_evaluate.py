"""evaluate_json: request errors, selection, the driver's checks and the model walk."""
import hashlib
import json
import re

import pytest

import _vesk_native as native
from conftest import evaluate, evaluate_error, model

HEX64 = re.compile(r"^[0-9a-f]{64}$")


def config(**settings):
    return {"cache": {"enabled": False}, **settings}


@pytest.mark.parametrize("text, message", [
    ("", "invalid vesk request: EOF while parsing a value at line 1 column 0"),
    ('{"models":[{"name":1}]}', "invalid vesk request: invalid type: integer `1`, expected a string at line 1 column 20"),
    ('{"version":1} x', "invalid vesk request: trailing characters at line 1 column 15"),
    ('{"version":2,"config":{"select":["bad"]}}', "unsupported vesk native API version 2; expected 1"),
    ('{"config":{"select":["qvrt"]}}', "malformed vesk rule selector: qvrt"),
    ('{"config":{"layout":{"levels":[]}}}', "vesk.layout.levels must contain at least one normalized relative path"),
])
def test_request_errors(text, message):
    assert evaluate_error(text) == message


def test_unknown_key_names_the_key():
    assert evaluate_error('{"modles":[]}').startswith("invalid vesk request: unknown field `modles`, expected one of ")


def test_empty_request_selects_nothing():
    result = evaluate("{}")
    assert list(result) == ["version", "faults", "evaluated_models", "cache_hits", "cache_misses",
                            "ruleset_fingerprint"]
    assert result["faults"] == [] and result["version"] == 1
    assert result["evaluated_models"] == result["cache_hits"] == result["cache_misses"] == 0
    assert HEX64.match(result["ruleset_fingerprint"])


def test_empty_selection_reads_no_model(tmp_path):
    # Nothing selected: not even an unparsable model is looked at, and no cache appears.
    request = {"project_dir": str(tmp_path), "models": [model("models/a.sql", "not sql at all")],
               "config": {"select": ["QVRTS"], "ignore": ["QVRT"]}}
    result = evaluate(request)
    assert (result["evaluated_models"], result["cache_hits"], result["cache_misses"]) == (0, 0, 0)
    assert not (tmp_path / "target").exists()
    # Its exception paths are still checked, and its exceptions still compiled.
    request["config"]["rule_exceptions"] = [{"rule": "QVRTS201", "path": "models/a.sql", "reason": "why"}]
    assert evaluate_error(request) == "vesk exception path does not exist: models/a.sql"
    (tmp_path / "models").mkdir()
    (tmp_path / "models" / "a.sql").write_text("select 1")
    assert evaluate(request)["faults"] == []
    request["config"]["rule_exceptions"].append({"rule": "QVRTS201", "path": "models/a.sql", "reason": "again"})
    assert evaluate_error(request) == "invalid vesk lifecycle: overlapping exact suppressions for QVRTS201 at models/a.sql"


def test_exception_targets_must_be_known():
    exceptions = [{"rule": code, "path": "a.sql", "reason": "r"} for code in ["XQVRTB001", "QVRTS999", "XQVRTB001"]]
    exceptions.append({"rule": "QVRTJ001", "path": "a.sql", "reason": "known, though not selected"})
    message = evaluate_error({"config": {"select": ["QVRTS201"], "rule_exceptions": exceptions}})
    assert message == "vesk exceptions target unknown rules: QVRTS999, XQVRTB001"


@pytest.mark.parametrize("selectors, message", [
    (["QVRTS", "QVRTZ"], "vesk rule-ignore selector matches no rules: QVRTZ"),
    (["XQVRT"], "vesk rule-ignore selector matches no rules: XQVRT"),
    (["QVRT"], None),
])
def test_rule_ignore_selectors_must_match(selectors, message):
    request = {"config": {"select": ["QVRTS201"],
                          "rule_ignores": [{"rules": selectors, "paths": ["*.sql"], "reason": "r"}]}}
    if message is None:
        assert evaluate(request)["faults"] == []
    else:
        assert evaluate_error(request) == message


def test_exception_path_must_be_a_regular_file(tmp_path):
    (tmp_path / "models").mkdir()
    exceptions = [{"rule": "QVRTS201", "path": "models", "reason": "a folder"}]
    request = {"project_dir": str(tmp_path), "config": config(select=["QVRTS"], ignore=["QVRTS201"],
                                                              rule_exceptions=exceptions)}
    assert evaluate_error(request) == "vesk exception path does not exist: models"


@pytest.mark.parametrize("sql, cause", [
    ("", "expected one statement"),
    ("-- just a comment", "expected one statement"),
    ("select 1; select 2", "expected one statement"),
    ("insert into t values (1)", "expected a query"),
    ("select " + "(" * 60 + "1" + ")" * 60, "sql parser error: recursion limit exceeded"),
])
def test_unusable_model_sql_fails(sql, cause):
    request = {"config": config(select=["QVRTH101"]), "models": [model("models/ok.sql"), model("models/x.sql", sql)]}
    assert evaluate_error(request) == f"could not parse models/x.sql for vesk: {cause}"


def test_cache_off_evaluates_every_model():
    models = [model("models/b.sql"), model("models/a.sql"), model("models/a.sql", "select 2 as two")]
    result = evaluate({"config": config(select=["QVRTS"]), "models": models})
    assert (result["evaluated_models"], result["cache_hits"], result["cache_misses"]) == (3, 0, 3)


def test_paths_that_are_not_repository_paths():
    # With the cache off such a model is evaluated (it has no fault to report) ...
    request = {"config": config(select=["QVRTS201"]), "models": [model("/abs/a.sql")]}
    assert evaluate(request)["cache_misses"] == 1


def test_ruleset_fingerprint_covers_selection_and_configuration():
    def fingerprint(**settings):
        return evaluate({"config": config(**settings)})["ruleset_fingerprint"]
    base = fingerprint(select=["QVRTS201"])
    assert fingerprint(select=["QVRTS201"]) == base
    assert fingerprint(select=["QVRTS201"], rule_paths=["rules"]) != base
    assert fingerprint(select=["QVRTS202"]) != base


def test_empty_selection_fingerprint_is_the_digest_of_no_rules_and_the_configuration(tmp_path):
    (tmp_path / "velmoric_project.toml").write_text("[project]\nname = 'x'\n", encoding="utf-8")
    default_config = native.load_config_json(str(tmp_path))
    expected = hashlib.sha256(("[[]," + default_config + "]").encode()).hexdigest()
    assert evaluate("{}")["ruleset_fingerprint"] == expected


def test_project_fingerprint_errors(tmp_path):
    missing = tmp_path / "missing"
    request = {"project_dir": str(missing), "config": config(select=["QVRTX001"]), "models": [model("models/a.sql")]}
    assert evaluate_error(request).startswith("could not read vesk project directory: ")
    # A supplied fingerprint replaces the walk: the folder need not exist.
    request["project_fingerprint"] = ""
    assert evaluate(request)["cache_misses"] == 1
    # Rules that look at one model only need no project fingerprint.
    del request["project_fingerprint"]
    request["config"]["select"] = ["QVRTS201"]
    assert evaluate(request)["cache_misses"] == 1


def test_selected_codes_json():
    def codes(select, ignore=(), custom_rules=()):
        return json.loads(native.selected_codes_json(json.dumps(
            {"version": 1, "config": {"select": list(select), "ignore": list(ignore)}, "custom_rules": list(custom_rules)})))
    assert codes([]) == []
    assert codes(["QVRTS2"]) == ["QVRTS201", "QVRTS202"]
    assert len(codes(["QVRT"], ["QVRTS", "QVRTX201"])) == 33
    rule = {"code": "XQVRTA001", "family": "f", "slug": "s", "message": "m", "remediation": "r",
            "implementation_fingerprint": "i"}
    assert codes(["XQVRT"], custom_rules=[rule]) == []
    assert codes(["XQVRTA001"], custom_rules=[rule]) == ["QVRTX201", "XQVRTA001"]


@pytest.mark.parametrize("left_out", ["version", "config", "custom_rules"])
def test_selected_codes_json_requires_all_three_keys(left_out):
    request = {key: value for key, value in {"version": 1, "config": {}, "custom_rules": []}.items() if key != left_out}
    with pytest.raises(ValueError, match=f"^invalid vesk policy request: missing field `{left_out}` at line 1 "):
        native.selected_codes_json(json.dumps(request))
