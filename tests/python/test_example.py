"""The README's main job: the example project evaluates, and a second run hits the cache."""
import json
import pathlib
import shutil
import sys

import _vesk_native as native

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))
from gather import gather  # noqa: E402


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
    customers = "models/customers/staging/customers__stg__crm_accounts.sql"
    clean = "models/sales/intermediate/clean/sales__int_clean__orders.sql"
    assert [(f["code"], f["path"], f["line"]) for f in first["faults"]] == [
        ("QVRTN001", customers, 1),
        ("QVRTN003", customers, 1),
        ("QVRTR401", customers, 1),
        ("QVRTX002", clean, 1),
        ("XQVRTA001", clean, 4),
        ("QVRTX001", "models/sales/mart/sales__mart__daily_revenue.sql", 1),
        ("QVRTS002", "models/sales/staging/sales__stg__shopify_orders.sql", 1),
        ("QVRTX002", "models/sales/staging/sales__stg__shopify_orders.sql", 1),
    ]
    second = json.loads(native.evaluate_json(request))
    assert (second["cache_hits"], second["cache_misses"]) == (4, 0)
    assert second["faults"] == first["faults"]
    # Editing a project file changes the project fingerprint: every model misses once.
    (project / "models" / "schema.toml").write_text(
        (project / "models" / "schema.toml").read_text() + "\n# reviewed\n")
    third = json.loads(native.evaluate_json(json.dumps(gather(project, native))))
    assert (third["cache_hits"], third["cache_misses"]) == (0, 4)
