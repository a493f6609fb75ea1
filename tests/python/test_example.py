"""The README's main job: the example project evaluates, and a second run hits the cache."""
import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import _vesk_native as native

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))
import evaluate  # noqa: E402
from gather import gather  # noqa: E402


CUSTOMERS = "models/customers/staging/customers__stg__crm_accounts.sql"
CLEAN = "models/sales/intermediate/clean/sales__int_clean__orders.sql"
# The faults the example shows on purpose, and the README explains.
DELIBERATE = [
    ("QVRTN001", CUSTOMERS, 1),
    ("QVRTN003", CUSTOMERS, 1),
    ("QVRTR401", CUSTOMERS, 1),
    ("QVRTX002", CLEAN, 1),
    ("XQVRTA001", CLEAN, 4),
    ("QVRTX001", "models/sales/mart/sales__mart__daily_revenue.sql", 1),
    ("QVRTS002", "models/sales/staging/sales__stg__shopify_orders.sql", 1),
    ("QVRTX002", "models/sales/staging/sales__stg__shopify_orders.sql", 1),
]


def test_example_project(tmp_path):
    project = tmp_path / "shop"
    shutil.copytree(EXAMPLES / "shop", project, ignore=shutil.ignore_patterns("target"))
    request = json.dumps(gather(project, native))
    first = json.loads(native.evaluate_json(request))
    assert (first["evaluated_models"], first["cache_hits"], first["cache_misses"]) == (4, 0, 4)
    # Column types that break their names' promise, the customers' model without an enforced
    # contract, models short of tests or audits (the customers' staging model only passes its
    # source through, so no minimum applies to it), and the custom host's TODO finding (the
    # customers' one is ignored by the configuration), and the sales staging model's terminal
    # SELECT working out a column outside its CTEs. Every name follows the model grammar and
    # lives in its layer's folder.
    assert [(f["code"], f["path"], f["line"]) for f in first["faults"]] == DELIBERATE
    second = json.loads(native.evaluate_json(request))
    assert (second["cache_hits"], second["cache_misses"]) == (4, 0)
    assert second["faults"] == first["faults"]
    # Editing a project file changes the project fingerprint: every model misses once.
    (project / "models" / "schema.toml").write_text(
        (project / "models" / "schema.toml").read_text() + "\n# reviewed\n")
    third = json.loads(native.evaluate_json(json.dumps(gather(project, native))))
    assert (third["cache_hits"], third["cache_misses"]) == (0, 4)


def test_every_rule_family_passes_the_example_but_its_deliberate_faults(tmp_path):
    # A user who copies the example's names and layout gets no fault the example does not
    # show on purpose, whichever families the user selects: the SQL-test, join and hygiene
    # rules too, which the example does not select.
    request = gather(EXAMPLES / "shop", native)
    request["config"]["select"] = ["QVRT", "XQVRT"]
    request["config"]["cache"] = {"enabled": False}
    everything = json.loads(native.selected_codes_json(json.dumps(
        {"version": 1, "config": request["config"], "custom_rules": request["custom_rules"]})))
    assert {code[:5] for code in everything} >= {"QVRTH", "QVRTJ", "QVRTL", "QVRTN", "QVRTR", "QVRTS",
                                                 "QVRTT", "QVRTX"}
    result = json.loads(native.evaluate_json(json.dumps(request)))
    assert [(f["code"], f["path"], f["line"]) for f in result["faults"]] == DELIBERATE


def run_script(script, *arguments, cwd):
    return subprocess.run([sys.executable, str(EXAMPLES / script), *arguments], cwd=cwd,
                          capture_output=True, text=True)


@pytest.fixture
def shop(tmp_path):
    project = tmp_path / "shop"
    shutil.copytree(EXAMPLES / "shop", project, ignore=shutil.ignore_patterns("target"))
    return project


def test_evaluate_exits_1_on_faults_and_prints_pure_json_under_json(shop, tmp_path):
    run = run_script("evaluate.py", str(shop), "--json", cwd=tmp_path)
    assert run.returncode == 1, run.stderr
    result = json.loads(run.stdout)
    assert [(f["code"], f["path"], f["line"]) for f in result["faults"]] == DELIBERATE
    text = run_script("evaluate.py", str(shop), cwd=tmp_path)
    assert text.returncode == 1
    assert "8 fault(s):" in text.stdout and "4 cache hits, 0 cache misses" in text.stdout


def test_evaluate_keeps_every_line_of_a_fault_under_it(shop, tmp_path):
    # A remediation of several lines (QVRTX002's example test) stays indented under its
    # fault, blank lines aside: only the fault lines themselves stand two columns in.
    report = run_script("evaluate.py", str(shop), cwd=tmp_path).stdout
    faults = report.split(" fault(s):\n", 1)[1].splitlines()
    assert len(faults) > 2 * len(DELIBERATE)
    heads = [line for line in faults if line.startswith("  ") and not line.startswith("   ")]
    assert len(heads) == len(DELIBERATE)
    assert all(line.startswith("      ") or line == "" or line in heads for line in faults)


@pytest.mark.parametrize("change, about", [
    # An exception whose path is no repository path: the message repeats the path alone.
    (lambda shop: (shop / "velmoric_project.toml").write_text(
        (shop / "velmoric_project.toml").read_text() + '\n[[vesk.rule_exceptions]]\nrule = "QVRTS002"\n'
        'path = "./models/sales/staging/sales__stg__shopify_orders.sql"\nreason = "legacy"\n'),
     "evaluate.py: the rejected path is the path of the exception for QVRTS002\n"),
    # A host that cannot run: the message gives the host's failure, not the host.
    (lambda shop: (shop / "checks" / "host.py").unlink(), "evaluate.py: the custom host run: {python} {shop}/checks/host.py\n"),
])
def test_evaluate_names_what_a_failure_is_about(shop, tmp_path, change, about):
    change(shop)
    run = run_script("evaluate.py", str(shop), cwd=tmp_path)
    assert (run.returncode, run.stdout) == (2, "")
    message, context = run.stderr.splitlines(keepends=True)
    assert message.startswith(f"evaluate.py: {shop}: invalid vesk lifecycle: ")
    assert context == about.format(python=sys.executable, shop=shop)


def test_evaluate_finds_the_model_of_a_rejected_path_even_when_the_message_cuts_it():
    long_path = "/" + "p" * 5000
    request = {"project_dir": "/home/me/shop", "models": [model_of("orders", "/orders.sql"), model_of("long", long_path),
                                                          model_of("other", long_path + "x")],
               "sql_tests": [{"name": "t", "source_path": "/orders.sql"}], "config": {}}
    for path, about in [("/orders.sql", "the relative_path of model 'orders'; the source_path of SQL test 't'"),
                        (long_path, "the relative_path of model 'long'")]:
        message = raised_by_model_path(path)
        assert evaluate.context_of(message, request) == "the rejected path is " + about
    assert evaluate.context_of("could not read vesk project directory: Permission denied (os error 13)", request) == (
        "the project folder walked: /home/me/shop")
    assert evaluate.context_of("unknown vesk config keys: x", request) is None


def model_of(name, relative_path):
    return {"name": name, "relative_path": relative_path, "query_sql": "select 1"}


def raised_by_model_path(path):
    """The engine's message for a model at `path` (no repository path) with the cache on."""
    request = {"config": {"select": ["QVRTS201"]}, "models": [model_of("m", path)], "project_fingerprint": "p"}
    with pytest.raises(ValueError) as raised:
        native.evaluate_json(json.dumps(request))
    return raised.value.args[0]


def test_evaluate_exits_0_on_a_clean_project(shop, tmp_path):
    toml = shop / "velmoric_project.toml"
    toml.write_text(toml.read_text().replace(
        'select = ["QVRTS", "QVRTL", "QVRTR", "QVRTN", "QVRTX", "XQVRT"]', 'select = ["QVRTL"]'))
    run = run_script("evaluate.py", str(shop), "--json", cwd=tmp_path)
    assert (run.returncode, json.loads(run.stdout)["faults"], run.stderr) == (0, [], "")


@pytest.mark.parametrize("arguments, said", [
    (["--jsno"], "unrecognized arguments: --jsno"),
    (["a", "b"], "unrecognized arguments: b"),
    (["missing"], "could not load vesk config from"),
    (["shop", "--json"], "unknown vesk config keys: selectt"),
])
def test_evaluate_exits_2_on_usage_or_evaluation_errors(shop, tmp_path, arguments, said):
    toml = shop / "velmoric_project.toml"
    toml.write_text(toml.read_text().replace("select = ", "selectt = "))
    run = run_script("evaluate.py", *arguments, cwd=tmp_path)
    assert run.returncode == 2
    assert run.stdout == ""
    assert said in run.stderr


def test_evaluate_exits_2_with_one_line_when_the_engine_cannot_be_imported(tmp_path):
    # A module of that name that fails to import, found before the installed one.
    (tmp_path / "_vesk_native.py").write_text(
        'raise ImportError("libstdc++.so.6: version `GLIBCXX_3.4.32\' not found\\n(required by _vesk_native)")\n')
    run = subprocess.run([sys.executable, str(EXAMPLES / "evaluate.py")], cwd=tmp_path, capture_output=True,
                         text=True, env={**os.environ, "PYTHONPATH": str(tmp_path)})
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == (
        "evaluate.py: cannot import the vesk engine _vesk_native (libstdc++.so.6: version `GLIBCXX_3.4.32' not found "
        "(required by _vesk_native)); build and install it with: bash scripts/install_module.sh\n")


def test_the_scripts_find_the_example_from_any_folder(tmp_path):
    request = json.loads(run_script("gather.py", cwd=tmp_path).stdout)
    assert request["project_dir"] == str((EXAMPLES / "shop").resolve())
    assert len(request["models"]) == 4


def test_gather_reads_any_project_laid_out_like_the_example(tmp_path):
    # No models/schema.toml, no tests/unit, no checks/rules.toml: models without declared
    # facts, no SQL tests, no custom rules and no host.
    project = tmp_path / "books"
    (project / "models" / "sales" / "mart").mkdir(parents=True)
    (project / "velmoric_project.toml").write_text('[vesk]\nselect = ["QVRTR401", "QVRTL"]\n')
    (project / "models" / "sales" / "mart" / "sales__mart__books.sql").write_text(
        "with books as (select * from __source('shop', 'books'))\nselect book_id from books\n")
    request = gather(project, native)
    assert (request["sql_tests"], request["custom_rules"], request["custom_host"]) == ([], [], None)
    [book] = request["models"]
    assert (book["name"], book["config"], book["columns"]) == ("sales__mart__books", {"materialized": "view"}, [])
    assert book["references"] == [{"ref_kind": "source", "ref_name": "shop.books"}]
    run = run_script("evaluate.py", str(project), "--json", cwd=tmp_path)
    assert run.returncode == 1, run.stderr
    assert [(f["code"], f["path"]) for f in json.loads(run.stdout)["faults"]] == [
        ("QVRTR401", "models/sales/mart/sales__mart__books.sql")]
    # Custom rules without the host's runtime version: one line, exit 2.
    (project / "checks").mkdir()
    (project / "checks" / "rules.toml").write_text('[[rules]]\ncode = "XQVRTA001"\n')
    run = run_script("evaluate.py", str(project), cwd=tmp_path)
    assert run.returncode == 2 and "gives no runtime_version for the custom host" in run.stderr
