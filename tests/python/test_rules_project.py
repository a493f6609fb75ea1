"""The project-level rules end to end: domain layout, declaration containers, SQL unit
tests and scenarios, through evaluate_json with the real catalogue."""
import pytest

from conftest import evaluate, model

LAYOUT = ["QVRTR500", "QVRTR501", "QVRTR502", "QVRTR503"]
CONTAINERS = ["QVRTH301", "QVRTH302", "QVRTH303", "QVRTH304", "QVRTH305"]
SQL_TESTS = ["QVRTT001", "QVRTT002", "QVRTT003", "QVRTT004", "QVRTT101"]


def config(select, **settings):
    return {"select": select, "cache": {"enabled": False}, **settings}


def faults_of(request):
    return [(f["code"], f["path"], f["line"], f["column"], f["message"], f["remediation"])
            for f in evaluate(request)["faults"]]


def scope_index(resources=(), declarations=()):
    return {"schema_version": 2, "ownership_roots": [], "resources": list(resources),
            "declarations": list(declarations), "usages": [], "grants": [], "visibility": [],
            "inaccessible": [], "diagnostics": [], "complete": True,
            "completeness": {"discovery": True, "static_visibility": True, "runtime_usage": True,
                             "relationships": True, "placement": True, "promotion_impact": True}}


def declaration(path, role="enums", role_root="models/finance/enums", bucket_path=None, kind="enum",
                scope="global", name=None):
    return {"identity": path + "#" + (name or path), "kind": kind, "name": name or path, "path": path,
            "line": 1, "column": 1, "scope": scope, "role": role, "role_root": role_root,
            "bucket_path": bucket_path, "ownership_root": "models", "metadata": {}}


def resource(kind, name, path, root):
    return {"identity": name, "kind": kind, "name": name, "path": path, "ownership_root": root}


def unit_test(source_path, block_index=0, explicit_name=None, mode="model", targets=(), tested=(),
              root="tests/unit"):
    return {"source_path": source_path, "ownership_root": root, "block_index": block_index,
            "name": explicit_name or "t", "explicit_name": explicit_name, "mode": mode,
            "expected_model_names": [], "assertion_names": [], "assertion_target_model_names": [],
            "target_model_names": list(targets),
            "tested_resources": [{"kind": "macro" if mode == "macro" else "udf", "name": n} for n in tested]}


def scenario(source_path, description=None, root="tests/scenarios"):
    return {"source_path": source_path, "ownership_root": root, "name": "s", "description": description,
            "expected_model_names": [], "assertion_names": [], "assertion_target_model_names": [],
            "target_model_names": []}


UNRESOLVED = ("model does not resolve beneath a configured domain root and level",
              "Move this model beneath one of the configured levels: staging, intermediate/clean, "
              "intermediate/enriched, mart.")
MIXED_OWNER_FIX = ("Keep this owner as a leaf and flatten its child models, or move every direct model into a "
                   "meaningfully named child owner.")


def prefix_fault(code, path, count, kind, prefix):
    return (code, path, 1, 1, f"{count} sibling {kind} encode the implicit owner or bucket {prefix}",
            f"Consolidate these siblings beneath {prefix}/, or rename them when the shared token prefix is not a "
            "real concern.")


def test_domain_layout_rules():
    paths = ["models/orders.sql", "models/a/mart/b/staging/x.sql", "models/f/mart/orders/a.sql",
             "models/f/mart/orders/daily/b.sql", "models/f/mart/pay_in/c.sql", "models/f/mart/pay_out/d.sql",
             "models/fin_core/staging/e.sql", "models/fin_ops/staging/g.sql"]
    request = {"config": config(LAYOUT), "models": [model(p) for p in paths]}
    result = evaluate(request)
    assert result["evaluated_models"] == len(paths)
    assert faults_of(request) == [
        ("QVRTR500", "models/a/mart/b/staging/x.sql", 1, 1,
         "model has ambiguous domain-root and level candidates: a at mart, a/mart/b at staging",
         "Set vesk.layout.domain_roots to the intended normalized roots."),
        ("QVRTR501", "models/f/mart/orders/a.sql", 1, 1,
         "owner f/mart/orders mixes direct model models/f/mart/orders/a.sql with child-owned model "
         "models/f/mart/orders/daily/b.sql", MIXED_OWNER_FIX),
        ("QVRTR502", "models/f/mart/orders/daily/b.sql", 1, 1,
         "domain f level mart has ownership depth 2; configured maximum is 1",
         "Flatten this path beneath f/mart, promote part of it into the domain root, or set "
         "vesk.thresholds.max_subdomain_depth to at least 2."),
        prefix_fault("QVRTR503", "models/f/mart/pay_in/c.sql", 2, "owner directories", "pay"),
        prefix_fault("QVRTR503", "models/fin_core/staging/e.sql", 2, "domain directories", "fin"),
        ("QVRTR500", "models/orders.sql", 1, 1) + UNRESOLVED,
    ]


def test_domain_layout_configuration():
    paths = ["models/sales/staging/x.sql", "models/finance/staging/a/b/y.sql",
             "models/finance/mart/pay_in/c.sql", "models/finance/mart/pay_out/d.sql"]
    settings = {"layout": {"levels": ["staging", "mart"], "domain_roots": ["finance"]},
                "thresholds": {"max_subdomain_depth": 2, "min_shared_owner_prefix_directories": 0}}
    assert faults_of({"config": config(LAYOUT, **settings), "models": [model(p) for p in paths]}) == [
        ("QVRTR500", "models/sales/staging/x.sql", 1, 1, UNRESOLVED[0],
         "Move this model beneath one of the configured levels: staging, mart."),
    ]
    # Without QVRTR500 the unresolved model is silent and stays out of the trees.
    assert faults_of({"config": config(["QVRTR501", "QVRTR503"]),
                      "models": [model("models/f/mart/x.sql"), model("models/f/mart/a/mart/b/staging/y.sql"),
                                 model("models/fin_a/staging/s.sql"), model("models/fin_b/other/t.sql")]}) == []


def test_declaration_container_rules_object_and_array_forms():
    declarations = [
        declaration("models/finance/enums/status.sql"),
        declaration("models/finance/enums/payment/method.sql", bucket_path="payment"),
        declaration("models/finance/enums/misc/misc/a.sql", bucket_path="misc/misc"),
        declaration("models/finance/enums/ledger/payment_status.sql", bucket_path="ledger"),
        declaration("models/finance/enums/ledger/payment_method.sql", bucket_path="ledger"),
        declaration("models/finance/enums/private.sql", scope="private"),
        declaration("models/finance/enums/singular.sql", role="enum"),
    ]
    expected = [
        ("QVRTH305", "models/finance/enums/ledger/payment_method.sql", 1, 1,
         "2 sibling declaration files encode the implicit owner or bucket payment",
         "Consolidate these siblings beneath payment/, or rename them when the shared token prefix is not a real "
         "concern."),
        ("QVRTH302", "models/finance/enums/misc/misc/a.sql", 1, 1,
         "declaration role models/finance/enums has bucket depth 2; configured maximum is 1",
         "Flatten this bucket path or set vesk.thresholds.max_role_container_depth to at least 2."),
        ("QVRTH304", "models/finance/enums/misc/misc/a.sql", 1, 1,
         "declaration bucket misc does not name a specific concern",
         "Rename this bucket after the concrete concern it contains."),
        ("QVRTH301", "models/finance/enums/status.sql", 1, 1,
         "declaration role models/finance/enums mixes direct file models/finance/enums/status.sql with grouped "
         "file models/finance/enums/payment/method.sql",
         "Keep every declaration file directly in this role, or move every file into one level of meaningful "
         "concern buckets."),
    ]
    request = {"config": config(CONTAINERS), "scope_index": scope_index(declarations=declarations)}
    assert faults_of(request) == expected

    keys = ["identity", "kind", "name", "owner", "path", "line", "column", "scope", "role", "visibility",
            "role_root", "bucket_path", "ownership_root", "owning_path", "metadata"]
    as_arrays = [[d.get(k) for k in keys] for d in declarations]
    index = scope_index(declarations=as_arrays)
    index_array = [index[k] for k in ["schema_version", "ownership_roots", "resources", "declarations", "usages",
                                      "grants", "visibility", "inaccessible", "diagnostics", "complete",
                                      "completeness"]]
    assert faults_of({"config": config(CONTAINERS), "scope_index": index_array}) == expected


def test_container_capacity_thresholds():
    declarations = [declaration(f"models/finance/enums/e{i:02}.sql") for i in range(11)]
    request = {"config": config(["QVRTH303"]), "scope_index": scope_index(declarations=declarations)}
    assert faults_of(request) == [
        ("QVRTH303", "models/finance/enums/e00.sql", 1, 1,
         "declaration container models/finance/enums has 11 files; configured maximum is 10",
         "Group these files by a meaningful concern or increase the declaration-kind container threshold "
         "explicitly."),
    ]
    request["config"]["thresholds"] = {"max_enum_container_files": 11}
    assert faults_of(request) == []


def test_sql_test_rules_object_form():
    resources = [resource("model", "orders", "models/sales/staging/orders.sql", "models"),
                 resource("model", "sales__int__orders", "models/sales/intermediate/orders.sql", "models")]
    tests = [
        unit_test("tests/unit/sales/staging/test_orders__loads.sql", 0, "orders: reloads data", targets=["orders"]),
        unit_test("tests/unit/sales/staging/test_orders__loads.sql", 1, "orders_daily: loads", targets=["orders"]),
        unit_test("tests/unit/test_orders__x.sql", 0, "Orders : X rows", targets=["orders", "sales__int__orders"]),
        unit_test("tests/unit2/test_a__b.sql", 0, "case 3: loads"),
    ]
    scenarios = [scenario("tests/scenarios/orders__case_2.sql", "Late refund is credited"),
                 scenario("tests/scenarios/orders__late_refund.sql", "Late refund is credited"),
                 scenario("tests/scenarios/orders.sql", "Refunds")]
    request = {"config": config(SQL_TESTS), "sql_tests": tests, "sql_scenarios": scenarios,
               "scope_index": scope_index(resources=resources)}
    assert faults_of(request) == [
        ("QVRTT002", "tests/scenarios/orders.sql", 1, 1, "scenario filename does not follow <subject>__<behavior>.sql",
         "Rename this file to <business subject>__<behavior>.sql."),
        ("QVRTT101", "tests/scenarios/orders__case_2.sql", 1, 1,
         "scenario description or filename uses a generic case label",
         "Write a concrete business description and a <subject>__<behavior>.sql filename."),
        ("QVRTT002", "tests/unit/sales/staging/test_orders__loads.sql", 1, 1,
         "unit test block 0 filename does not follow test_<subject>__<behavior>.sql",
         "Rename this file to test_orders__reloads_data.sql."),
        ("QVRTT004", "tests/unit/sales/staging/test_orders__loads.sql", 1, 1,
         "unit test block 1 the TEST subject 'orders_daily' does not identify its resolved target; expected orders",
         'Add name "orders: <expected behavior>" to this TEST header.'),
        ("QVRTT003", "tests/unit/test_orders__x.sql", 1, 1,
         "unit test block 0 resolves to resources mirrored by tests/unit/sales/",
         "Move this test file beneath tests/unit/sales/."),
        ("QVRTT004", "tests/unit/test_orders__x.sql", 1, 1,
         "unit test block 0 the TEST subject 'Orders' does not identify its resolved target; expected sales",
         'Add name "sales: <expected behavior>" to this TEST header.'),
        ("QVRTT001", "tests/unit2/test_a__b.sql", 1, 1,
         "unit test block 0 is outside the canonical tests/unit/ root", "Move this unit test beneath tests/unit/."),
        ("QVRTT002", "tests/unit2/test_a__b.sql", 1, 1,
         "unit test block 0 filename does not follow test_<subject>__<behavior>.sql",
         "Rename this file to test_case_3__loads.sql."),
        ("QVRTT004", "tests/unit2/test_a__b.sql", 1, 1,
         "unit test block 0 the TEST name uses a generic subject or behavior",
         'Add name "<resolved subject>: <expected behavior>" to this TEST header.'),
    ]


def test_sql_test_rules_array_form():
    test_keys = ["source_path", "ownership_root", "block_index", "name", "explicit_name", "parent_name",
                 "case_name", "case_index", "case_fingerprint", "parameter_schema", "parameters", "mode",
                 "expected_model_names", "assertion_names", "assertion_target_model_names", "target_model_names",
                 "tested_resources"]
    scenario_keys = ["source_path", "ownership_root", "name", "description", "expected_model_names",
                     "assertion_names", "assertion_target_model_names", "target_model_names"]
    defaults = {"parent_name": None, "case_name": None, "case_index": None, "case_fingerprint": None,
                "parameter_schema": [], "parameters": []}
    test = {**defaults, **unit_test("tests/unit/test_Orders.sql", 4, None)}
    request = {"config": config(SQL_TESTS), "sql_tests": [[test[k] for k in test_keys]],
               "sql_scenarios": [[v for v in (scenario("tests/scenarios/a__b.sql")[k] for k in scenario_keys)]]}
    assert [(code, path, message) for code, path, _, _, message, _ in faults_of(request)] == [
        ("QVRTT101", "tests/scenarios/a__b.sql", "scenario description or filename uses a generic case label"),
        ("QVRTT002", "tests/unit/test_Orders.sql",
         "unit test block 4 filename does not follow test_<subject>__<behavior>.sql"),
        ("QVRTT004", "tests/unit/test_Orders.sql", "unit test block 4 the TEST block has no explicit name"),
    ]


@pytest.mark.parametrize("select", [["QVRTS201"], ["QVRTR500"], ["QVRTH301"]])
def test_unselected_project_rules_stay_silent(select):
    request = {"config": config(select), "models": [model("models/finance/staging/stg_orders.sql")],
               "sql_tests": [unit_test("elsewhere/x.sql")], "sql_scenarios": [scenario("x.sql")]}
    assert faults_of(request) == []


def test_project_faults_meet_ignores_and_exceptions(tmp_path):
    (tmp_path / "x.sql").write_text("")
    request = {"project_dir": str(tmp_path),
               "config": config(["QVRTT001", "QVRTT101"],
                                rule_exceptions=[{"rule": "QVRTT101", "path": "x.sql", "reason": "kept"}],
                                rule_ignores=[{"rules": ["QVRTT001"], "paths": ["x.sql"], "reason": "r"}]),
               "sql_scenarios": [scenario("x.sql")]}
    assert faults_of(request) == []
