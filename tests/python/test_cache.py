"""The per-model result cache, seen through evaluate_json."""
import hashlib
import json

import pytest

from conftest import custom_rule, evaluate, evaluate_error, fault, model


def cache_file(project, relative_path):
    return project / "target" / "vesk-cache" / (hashlib.sha256(relative_path.encode()).hexdigest() + ".json")


def counts(result):
    return result["evaluated_models"], result["cache_hits"], result["cache_misses"]


@pytest.fixture
def project(tmp_path):
    (tmp_path / "models" / "sales").mkdir(parents=True)
    (tmp_path / "models" / "sales" / "orders.sql").write_text("select 1 as order_id\n")
    (tmp_path / "schema.yml").write_text("models: []\n")
    return tmp_path


def request_for(project, select=("QVRTS",), models=None, **settings):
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
    (project / "schema.yml").write_text("models: [orders]\n")
    assert counts(evaluate(request)) == (3, 0, 3)
    # Public declarations and SQL tests count as well.
    request["public_enums"] = [{"name": "status", "relative_path": "enums/status.sql"}]
    assert counts(evaluate(request)) == (3, 0, 3)
    # A supplied project fingerprint takes the place of the files.
    request["project_fingerprint"] = "build-42"
    assert counts(evaluate(request)) == (3, 0, 3)
    (project / "schema.yml").write_text("models: [orders, customers]\n")
    assert counts(evaluate(request)) == (3, 3, 0)
    request["project_fingerprint"] = "build-43"
    assert counts(evaluate(request)) == (3, 0, 3)


def test_model_local_rules_ignore_the_project_files(project):
    request = request_for(project, select=["QVRTS201"])
    evaluate(request)
    (project / "schema.yml").write_text("models: [orders]\n")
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
    request = request_for(project, models=[model(path)])
    assert evaluate_error(request) == f"invalid vesk lifecycle: path must be repository-relative POSIX text: {path}"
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
