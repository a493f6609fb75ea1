"""The project-level rules end to end: domain layout, declaration containers, SQL unit
tests and scenarios, through evaluate_json with the real catalogue."""
import pytest

from conftest import evaluate, model
from scope_index import scope_index

LAYOUT = ["QVRTR500", "QVRTR501", "QVRTR502", "QVRTR503"]
CONTAINERS = ["QVRTH301", "QVRTH302", "QVRTH303", "QVRTH304", "QVRTH305"]
SQL_TESTS = ["QVRTT001", "QVRTT002", "QVRTT003", "QVRTT004", "QVRTT101"]


def config(select, **settings):
    return {"select": select, "cache": {"enabled": False}, **settings}


def faults_of(request):
    return [(f["code"], f["path"], f["line"], f["column"], f["message"], f["remediation"])
            for f in evaluate(request)["faults"]]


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


# ---- Edge cases of each rule, end to end ------------------------------------------------

def finding_order(faults):
    """The order the result keeps: path, line, column, code, message, remediation."""
    return sorted(faults, key=lambda f: (f[1].encode(), f[2], f[3], f[0], f[4], f[5]))


def depth_fault(path, domain, level, depth, maximum):
    return ("QVRTR502", path, 1, 1,
            f"domain {domain} level {level} has ownership depth {depth}; configured maximum is {maximum}",
            f"Flatten this path beneath {domain}/{level}, promote part of it into the domain root, or set "
            f"vesk.thresholds.max_subdomain_depth to at least {depth}.")


def mixed_owner_fault(label, direct, child):
    return ("QVRTR501", direct, 1, 1, f"owner {label} mixes direct model {direct} with child-owned model {child}",
            MIXED_OWNER_FIX)


LAYOUT_CASES = [
    ("a level folder and a two-segment domain root resolve",
     ["models/finance/staging/stg_orders.sql", "models/finance/payments/mart/fct_x.sql",
      "models/finance/intermediate/clean/orders/int_x.sql"], {}, []),
    ("paths outside models/ or without a level are unresolved",
     ["staging/finance/x.sql", "models/finance/staging.sql", "models/staging/x.sql", "Models/f/staging/x.sql",
      "models/f/intermediate/x.sql"], {},
     [("QVRTR500", p, 1, 1) + UNRESOLVED
      for p in ["staging/finance/x.sql", "models/finance/staging.sql", "models/staging/x.sql",
                "Models/f/staging/x.sql", "models/f/intermediate/x.sql"]]),
    ("depth 0 flags every model with an owner directory",
     ["models/f/mart/o/x.sql", "models/f/staging/y.sql"], {"thresholds": {"max_subdomain_depth": 0}},
     [depth_fault("models/f/mart/o/x.sql", "f", "mart", 1, 0)]),
    ("a raised depth is respected",
     ["models/f/mart/a/b/x.sql"], {"thresholds": {"max_subdomain_depth": 2}}, []),
    ("a mixed owner deeper down is labelled with its owner path",
     ["models/f/mart/o/p/x.sql", "models/f/mart/o/p/q/y.sql"], {"thresholds": {"max_subdomain_depth": 5}},
     [mixed_owner_fault("f/mart/o/p", "models/f/mart/o/p/x.sql", "models/f/mart/o/p/q/y.sql")]),
    ("the direct model is the first in request order, the child model the first child's by name",
     ["models/f/mart/o/b.sql", "models/f/mart/o/a.sql", "models/f/mart/o/c/z.sql", "models/f/mart/o/b_dir/y.sql",
      "models/f/mart/o/b_dir/w.sql"], {"thresholds": {"max_subdomain_depth": 2}},
     [mixed_owner_fault("f/mart/o", "models/f/mart/o/b.sql", "models/f/mart/o/b_dir/y.sql")]),
    ("a model listed twice is one direct model",
     ["models/f/mart/x.sql", "models/f/mart/x.sql", "models/f/mart/o/y.sql"], {},
     [mixed_owner_fault("f/mart", "models/f/mart/x.sql", "models/f/mart/o/y.sql")]),
    ("the prefix threshold 0 turns the prefix check off",
     ["models/f/mart/pay_in/a.sql", "models/f/mart/pay_out/b.sql", "models/fin_a/staging/c.sql",
      "models/fin_b/staging/d.sql"], {"thresholds": {"min_shared_owner_prefix_directories": 0}}, []),
    ("a prefix below the threshold is no finding",
     ["models/f/mart/pay_in/a.sql", "models/f/mart/pay_out/b.sql"],
     {"thresholds": {"min_shared_owner_prefix_directories": 3}}, []),
    ("owner prefixes are reported on the representative of the first directory in token order",
     ["models/f/mart/x_\u00e9/a.sql", "models/f/mart/x_z/b.sql"], {},
     [prefix_fault("QVRTR503", "models/f/mart/x_z/b.sql", 2, "owner directories", "x")]),
    ("non-ASCII domain directories share a prefix",
     ["models/\u00e9t\u00e9_a/staging/a.sql", "models/\u00e9t\u00e9_b/staging/b.sql"], {},
     [prefix_fault("QVRTR503", "models/\u00e9t\u00e9_a/staging/a.sql", 2, "domain directories", "\u00e9t\u00e9")]),
    ("nested domain directories are judged below and at the top",
     ["models/d/e_1/staging/s.sql", "models/d/e_2/staging/t.sql", "models/d_x/staging/u.sql"], {},
     [prefix_fault("QVRTR503", "models/d/e_1/staging/s.sql", 2, "domain directories", "e"),
      prefix_fault("QVRTR503", "models/d/e_1/staging/s.sql", 2, "domain directories", "d")]),
    ("configured domain roots decide the level's position",
     ["models/a/mart/b/staging/x.sql", "models/a/mart/b/mart/y.sql"],
     {"layout": {"levels": ["staging", "mart"], "domain_roots": ["a/mart/b"]}}, []),
    ("a threshold override leaves the layout thresholds alone",
     ["models/f/mart/a/b/x.sql"],
     {"threshold_overrides": [{"paths": ["*"], "thresholds": {"min_tests_per_model": 0}, "reason": "r"}]},
     [depth_fault("models/f/mart/a/b/x.sql", "f", "mart", 2, 1)]),
    ("no models, no layout fault", [], {}, []),
]


@pytest.mark.parametrize("paths, settings, expected", [c[1:] for c in LAYOUT_CASES],
                         ids=[c[0] for c in LAYOUT_CASES])
def test_domain_layout_cases(paths, settings, expected):
    request = {"config": config(LAYOUT, **settings), "models": [model(p) for p in paths]}
    assert faults_of(request) == finding_order(expected)


def test_ambiguous_message_lists_every_candidate_of_a_deep_path():
    # Forty levels after the domain root: every one a candidate, every one listed.
    path = "models/a" + "/mart" * 40 + "/x.sql"
    labels = ", ".join("a" + "/mart" * i + " at mart" for i in range(40))
    assert faults_of({"config": config(["QVRTR500"]), "models": [model(path)]}) == [
        ("QVRTR500", path, 1, 1, "model has ambiguous domain-root and level candidates: " + labels,
         "Set vesk.layout.domain_roots to the intended normalized roots.")]


CONTAINER_SHAPE_FIX = ("Keep every declaration file directly in this role, or move every file into one level of "
                       "meaningful concern buckets.")
CAPACITY_FIX = "Group these files by a meaningful concern or increase the declaration-kind container threshold explicitly."


def container_fault(code, path, message, remediation):
    return (code, path, 1, 1, message, remediation)


def capacity_fault(path, label, count, maximum):
    return container_fault("QVRTH303", path,
                           f"declaration container {label} has {count} files; configured maximum is {maximum}",
                           CAPACITY_FIX)


def generic_bucket_fault(path, bucket):
    return container_fault("QVRTH304", path, f"declaration bucket {bucket} does not name a specific concern",
                           "Rename this bucket after the concrete concern it contains.")


def bucket_depth_fault(path, root, depth, maximum):
    return container_fault(
        "QVRTH302", path, f"declaration role {root} has bucket depth {depth}; configured maximum is {maximum}",
        f"Flatten this bucket path or set vesk.thresholds.max_role_container_depth to at least {depth}.")


R = "models/finance/enums"
CONTAINER_CASES = [
    ("an empty bucket path is grouped for the shape but joins the direct files for prefixes",
     [declaration(f"{R}/pay_a.sql"), declaration(f"{R}/pay_b.sql", bucket_path="")], {},
     [container_fault("QVRTH301", f"{R}/pay_a.sql",
                      f"declaration role {R} mixes direct file {R}/pay_a.sql with grouped file {R}/pay_b.sql",
                      CONTAINER_SHAPE_FIX),
      prefix_fault("QVRTH305", f"{R}/pay_a.sql", 2, "declaration files", "pay")]),
    ("depth 0 flags every grouped entry, an empty bucket path included",
     [declaration(f"{R}/a.sql", bucket_path=""), declaration(f"{R}/x/b.sql", bucket_path="x")],
     {"max_role_container_depth": 0},
     [bucket_depth_fault(f"{R}/a.sql", R, 1, 0), bucket_depth_fault(f"{R}/x/b.sql", R, 1, 0)]),
    ("every declaration of a file counts toward capacity",
     [declaration(f"{R}/a.sql", name="one"), declaration(f"{R}/a.sql", name="two")],
     {"max_enum_container_files": 1}, [capacity_fault(f"{R}/a.sql", R, 2, 1)]),
    ("the first entry's kind picks the capacity: macro",
     [declaration(f"{R}/m.sql", kind="macro"), declaration(f"{R}/e.sql")],
     {"max_macro_container_files": 1}, [capacity_fault(f"{R}/m.sql", R, 2, 1)]),
    ("the first entry's kind picks the capacity: enum",
     [declaration(f"{R}/e.sql"), declaration(f"{R}/m.sql", kind="macro")], {"max_macro_container_files": 1}, []),
    ("the first entry's kind picks the capacity: constant",
     [declaration(f"{R}/b/c.sql", kind="constant", bucket_path="b"), declaration(f"{R}/b/d.sql", bucket_path="b")],
     {"max_constant_container_files": 1, "max_enum_container_files": 5},
     [capacity_fault(f"{R}/b/c.sql", f"{R}/b", 2, 1)]),
    ("nested buckets count with their top-level bucket, prefixes only within one folder",
     [declaration(f"{R}/p/pay_a.sql", bucket_path="p"), declaration(f"{R}/p/q/pay_b.sql", bucket_path="p/q")],
     {"max_enum_container_files": 1, "max_role_container_depth": 2},
     [capacity_fault(f"{R}/p/pay_a.sql", f"{R}/p", 2, 1)]),
    ("a prefix below the threshold is no finding",
     [declaration(f"{R}/pay_a.sql"), declaration(f"{R}/pay_b.sql")], {"min_shared_container_prefix_files": 3}, []),
    ("the prefix threshold 0 turns the prefix check off",
     [declaration(f"{R}/pay_a.sql"), declaration(f"{R}/pay_b.sql")], {"min_shared_container_prefix_files": 0}, []),
    ("stems drop only what follows the last dot",
     [declaration(f"{R}/a_b.c_d.sql"), declaration(f"{R}/a_b.c_e.sql"), declaration(f"{R}/.sql"),
      declaration(f"{R}/noext")], {},
     [prefix_fault("QVRTH305", f"{R}/a_b.c_d.sql", 2, "declaration files", "a_b.c")]),
    ("containers are apart: the same names under two roots share nothing",
     [declaration("a/enums/pay_a.sql", role_root="a/enums"), declaration("b/enums/pay_b.sql", role_root="b/enums")],
     {}, []),
    ("local and inherited declarations count, private ones do not",
     [declaration(f"{R}/pay_a.sql", scope="local"), declaration(f"{R}/pay_b.sql", scope="inherited"),
      declaration(f"{R}/pay_c.sql", scope="private")], {},
     [prefix_fault("QVRTH305", f"{R}/pay_a.sql", 2, "declaration files", "pay")]),
    ("roles admit only by their exact names",
     [declaration(f"{R}/x/a.sql", bucket_path="x", role=role) for role in ["enum", "Enums", "models", ""]]
     + [declaration(f"{R}/b.sql", role=None)], {}, []),
    ("no declarations, no fault", [], {}, []),
]


@pytest.mark.parametrize("declarations, thresholds, expected", [c[1:] for c in CONTAINER_CASES],
                         ids=[c[0] for c in CONTAINER_CASES])
def test_declaration_container_cases(declarations, thresholds, expected):
    request = {"config": config(CONTAINERS, thresholds=thresholds),
               "scope_index": scope_index(declarations=declarations)}
    assert faults_of(request) == finding_order(expected)


@pytest.mark.parametrize("bucket", ["misc", "util", "utils", "common", "helper", "helpers", "shared", "enums",
                                    "_enums", "macros", "_macros", "constants", "_constants"])
def test_every_generic_bucket_name_is_rejected(bucket):
    path = f"{R}/{bucket}/a.sql"
    request = {"config": config(["QVRTH304"]),
               "scope_index": scope_index(declarations=[declaration(path, bucket_path=bucket)])}
    assert faults_of(request) == [generic_bucket_fault(path, bucket)]


@pytest.mark.parametrize("role", ["enums", "_enums", "macros", "_macros", "constants", "_constants"])
def test_every_role_name_admits(role):
    declarations = [declaration(f"r/{role}/a.sql", role=role, role_root=f"r/{role}"),
                    declaration(f"r/{role}/x/b.sql", role=role, role_root=f"r/{role}", bucket_path="x")]
    request = {"config": config(["QVRTH301"]), "scope_index": scope_index(declarations=declarations)}
    assert [f[:2] for f in faults_of(request)] == [("QVRTH301", f"r/{role}/a.sql")]


def test_container_optional_texts_absent_or_null():
    # A missing key and a null read alike: no role root or no role leaves the entry out,
    # no bucket path makes it direct.
    declarations = [declaration(f"{R}/a.sql"), declaration(f"{R}/x/b.sql", bucket_path="x"),
                    declaration(f"{R}/c.sql", role_root=None), declaration(f"{R}/d.sql", role=None)]
    for d in declarations:
        for key in ("role", "role_root", "bucket_path"):
            if d[key] is None:
                del d[key]
    request = {"config": config(["QVRTH301"]), "scope_index": scope_index(declarations=declarations)}
    assert [f[:2] for f in faults_of(request)] == [("QVRTH301", f"{R}/a.sql")]


UNIT_NAME_FIX = "Rename this file to test_<subject>__<behavior>.sql."


def unit_name_fault(path, block, remediation=UNIT_NAME_FIX):
    return ("QVRTT002", path, 1, 1, f"unit test block {block} filename does not follow test_<subject>__<behavior>.sql",
            remediation)


def subject_fault(path, block, reason, subject="<resolved subject>"):
    return ("QVRTT004", path, 1, 1, f"unit test block {block} {reason}",
            f'Add name "{subject}: <expected behavior>" to this TEST header.')


def mirror_fault(path, block, expected):
    return ("QVRTT003", path, 1, 1, f"unit test block {block} resolves to resources mirrored by {expected}/",
            f"Move this test file beneath {expected}/.")


def test_unit_file_names_with_non_ascii_names():
    tests = [
        unit_test("tests/unit/test_Stra\u00dfe.sql", 0, "Stra\u00dfe: L\u00e4dt Zeilen"),
        unit_test("tests/unit/test_stra\u00dfe__l\u00e4dt.sql", 0, "Stra\u00dfe: L\u00e4dt Zeilen"),
        unit_test("tests/unit/test_stra\u00dfe__l\u00e4dt.sql", 1, "Stra\u00dfe: L\u00e4dtZeilen"),
        unit_test("tests/unit/test_\u0394\u0399\u039a\u0397.sql", 0, None),
        unit_test("tests/unit/test_\u03b4\u03b9\u03ba\u03b7__\u0661\u0662.sql", 0, None),
    ]
    request = {"config": config(["QVRTT002"]), "sql_tests": tests}
    assert faults_of(request) == finding_order([
        unit_name_fault("tests/unit/test_Stra\u00dfe.sql", 0,
                        "Rename this file to test_stra\u00dfe__l\u00e4dt_zeilen.sql."),
        unit_name_fault("tests/unit/test_stra\u00dfe__l\u00e4dt.sql", 1,
                        "Rename this file to test_stra\u00dfe__l\u00e4dtzeilen.sql."),
        unit_name_fault("tests/unit/test_\u0394\u0399\u039a\u0397.sql", 0),
    ])


def test_test_names_and_folders_of_resources_in_array_form():
    resource_keys = ["identity", "kind", "name", "path", "ownership_root", "ownership_root_kind"]
    resources = [resource("function", "f_amount", "functions/money/f_amount.sql", "functions"),
                 resource("function", "f_rate", "functions/money/rates/f_rate.sql", "functions"),
                 resource("model", "orders", "models/sales/staging/orders.sql", "models"),
                 resource("model", "refunds", "models/finance/staging/refunds.sql", "models")]
    macros = [dict(declaration("macros/text/m_trim.sql", kind="macro", name="m_trim"), ownership_root="macros")]
    tests = [
        # Functions: the folders under their root, root included, common to all.
        dict(unit_test("tests/unit/test_f_amount__adds.sql", 0, "f_rate: adds", mode={"udf": None},
                       tested=["f_amount", "f_rate"])),
        unit_test("tests/unit/functions/money/rates/test_f_rate__adds.sql", 0, "f_rate: adds", mode="table_fn",
                  tested=["f_rate"]),
        unit_test("tests/unit/macros/text/test_m_trim__trims.sql", 0, "m trim: trims", mode="macro",
                  tested=["m_trim"]),
        # Two models of different domains: the pipeline folder, and the subject "pipeline".
        unit_test("tests/unit/flows/test_orders__joins.sql", 0, "Orders Pipeline: joins",
                  targets=["orders", "refunds"]),
        unit_test("tests/unit/flows/test_orders__joins.sql", 1, "orders: joins", targets=["orders", "refunds"]),
    ]
    for test in tests:
        test["tested_resources"] = [[r["kind"], r["name"]] for r in test["tested_resources"]]
    request = {"config": config(["QVRTT003", "QVRTT004"], sql_tests={"pipeline_directory": "flows"}),
               "sql_tests": tests,
               "scope_index": scope_index(resources=[[r.get(k) for k in resource_keys] for r in resources],
                                          declarations=macros)}
    assert faults_of(request) == finding_order([
        mirror_fault("tests/unit/test_f_amount__adds.sql", 0, "tests/unit/functions/money"),
        subject_fault("tests/unit/flows/test_orders__joins.sql", 1,
                      "the TEST subject 'orders' does not identify its resolved target; expected pipeline",
                      "pipeline"),
    ])


def test_scenario_descriptions_and_case_labels():
    scenarios = [scenario("tests/scenarios/orders__late_refund.sql", " \u3000 "),
                 scenario("tests/scenarios/orders__late_fee.sql", "Case 7"),
                 scenario("tests/scenarios/orders__case.sql", "Late refund is credited"),
                 scenario("tests/scenarios/orders.sql", "Late refund is credited"),
                 scenario("tests/scenarios/orders__paid.sql", "Paid orders ship")]
    fix = ("scenario description or filename uses a generic case label",
           "Write a concrete business description and a <subject>__<behavior>.sql filename.")
    request = {"config": config(["QVRTT101"]), "sql_scenarios": scenarios}
    assert faults_of(request) == finding_order([
        ("QVRTT101", p, 1, 1) + fix for p in ["tests/scenarios/orders__late_refund.sql",
                                               "tests/scenarios/orders__late_fee.sql",
                                               "tests/scenarios/orders__case.sql"]])


def test_only_selected_sql_test_rules_judge():
    tests = [unit_test("elsewhere/Test.sql", 0, None)]
    scenarios = [scenario("x/s.sql", None)]
    for code in SQL_TESTS:
        request = {"config": config([code]), "sql_tests": tests, "sql_scenarios": scenarios}
        assert {f[0] for f in faults_of(request)} <= {code}


def test_hostile_depths_end_to_end():
    # A 100,000-folder owner path, bucket path and declaration name are judged like short
    # ones; nothing on the way recurses with their depth.
    deep = "models/f/mart" + "/d" * 100000
    request = {"config": config(["QVRTR501", "QVRTR503"]),
               "models": [model(deep + "/x.sql"), model(deep + "/d_a/y.sql"), model(deep + "/d_b/z.sql")]}
    label = "f/mart" + "/d" * 100000
    assert faults_of(request) == finding_order([
        prefix_fault("QVRTR503", deep + "/d_a/y.sql", 2, "owner directories", "d"),
        mixed_owner_fault(label, deep + "/x.sql", deep + "/d_a/y.sql"),
    ])

    buckets = "/".join(["b"] * 100000)
    stem = "_".join(["t"] * 100000)
    declarations = [declaration(f"{R}/{buckets}/{stem}_a.sql", bucket_path=buckets),
                    declaration(f"{R}/{buckets}/{stem}_b.sql", bucket_path=buckets)]
    request = {"config": config(["QVRTH302", "QVRTH305"], thresholds={"max_role_container_depth": 100000}),
               "scope_index": scope_index(declarations=declarations)}
    assert faults_of(request) == [
        prefix_fault("QVRTH305", f"{R}/{buckets}/{stem}_a.sql", 2, "declaration files", stem)]
