"""The join rules (QVRTJ001, QVRTJ101, QVRTJ002) and the decision rules (QVRTH001,
QVRTH002) end to end through evaluate_json, with the catalogue's texts."""
import json

import pytest

import _vesk_native as native
from conftest import evaluate, model

MESSAGES = {
    "QVRTJ001": "implicit comma joins are not permitted",
    "QVRTJ101": "non-cross joins must declare a constraining ON or USING relationship",
    "QVRTJ002": "cross joins require an explicit project exception",
    "QVRTH001": "enum comparisons must use declared members and normalized operands",
    "QVRTH002": "non-canonical numeric comparisons must use constants",
}
REMEDIATIONS = {entry["code"]: entry["remediation"] for entry in json.loads(native.catalogue_json())["rules"]}


def faults_of(models, select):
    result = evaluate({"config": {"cache": {"enabled": False}, "select": select}, "models": models})
    return [(f["code"], f["path"], f["line"], f["column"]) for f in result["faults"]], result["faults"]


def test_join_rules_at_each_select_keyword():
    sql = ("with c as (\n"
           "    select * from a cross join b\n"
           ")\n"
           "select * from c, d join e on 1 = 1 left join f using (k)")
    found, faults = faults_of([model("models/m.sql", sql)], ["QVRTJ"])
    assert found == [("QVRTJ002", "models/m.sql", 2, 5),
                     ("QVRTJ001", "models/m.sql", 4, 1),
                     ("QVRTJ101", "models/m.sql", 4, 1)]
    for fault in faults:
        assert fault["message"] == MESSAGES[fault["code"]]
        assert fault["remediation"] == REMEDIATIONS[fault["code"]]


@pytest.mark.parametrize("sql, codes", [
    ("select * from a, b, c", ["QVRTJ001"]),
    ("select * from a join b", ["QVRTJ101"]),
    ("select * from a join b on true", ["QVRTJ101"]),
    ("select * from a join b on a.id = b.id or 1 = 1", ["QVRTJ101"]),
    ("select * from a join b on a.id = b.id and true", []),
    ("select * from a join b on 1e3 = 1000", []),
    ("select * from a cross join b", ["QVRTJ002"]),
    ("select * from a cross apply f(a.x) outer apply g(a.y)", []),
    ("select * from a natural join b join c using (k) join d on false", []),
    ("select * from (select * from a, b) s", []),
    ("select * from a, b union all select * from c cross join d", []),
    ("(select * from a, b) union all (select * from c cross join d)", ["QVRTJ001", "QVRTJ002"]),
])
def test_join_rule_cases(sql, codes):
    found, _ = faults_of([model("models/m.sql", sql)], ["QVRTJ"])
    assert [code for code, *_ in found] == codes


def test_decision_rules_read_the_authored_sql():
    compiled = ("with src as (select * from __source('crm', 'accounts'))\n"
                "select * from src\n"
                "where status = 'active' and amount > 250 and lower(status) = 'gold'")
    written = model("models/written.sql", compiled, enum_columns=["status"])
    declared = model("models/declared.sql", compiled, enum_columns=["status"])
    declared["authored_sql"] = ("with src as (select * from __source('crm', 'accounts'))\n"
                                "select * from src\n"
                                "where status = {{ member }} and amount > {{ limit }} and lower(status) = {{ other }}")
    found, faults = faults_of([written, declared], ["QVRTH"])
    # Found by hand in the first model; from declarations in the second, and the
    # normalized enum column is read straight from the one source relation.
    assert found == [("QVRTH001", "models/written.sql", 3, 7),
                     ("QVRTH002", "models/written.sql", 3, 29),
                     ("QVRTH001", "models/written.sql", 3, 46)]
    for fault in faults:
        assert fault["message"] == MESSAGES[fault["code"]]
        assert fault["remediation"] == REMEDIATIONS[fault["code"]]


def test_normalized_enum_outside_a_source_relation():
    sql = "select * from __ref('sales__int__orders') o where lower(o.status) = 'x' and o.amount >= -1"
    m = model("models/m.sql", sql, enum_columns=["status"])
    m["authored_sql"] = "no literal written"
    found, _ = faults_of([m], ["QVRTH001", "QVRTH002"])
    assert found == [("QVRTH001", "models/m.sql", 1, 51)]
