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
                                'where status = @enum("account_status").ACTIVE and amount > @const("min_amount")'
                                ' and lower(status) = @enum("account_tier").GOLD')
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


@pytest.mark.parametrize("sql, expected", [
    ("select * from a, b", [("QVRTJ001", 1, 1)]),
    ("select * from a, b, c", [("QVRTJ001", 1, 1)]),
    ("select * from a join b", [("QVRTJ101", 1, 1)]),
    ("select * from a left join b", [("QVRTJ101", 1, 1)]),
    ("select * from a join b on (true)", [("QVRTJ101", 1, 1)]),
    ("select * from a join b on not (1 = 2)", [("QVRTJ101", 1, 1)]),
    ("select * from a join b on 1 = 0", []),
    ("select * from a join b on false", []),
    ("select * from a join b on 1.5 = 1.50", []),
    ("select * from a join b using (id)", []),
    ("select * from a natural join b", []),
    ("select * from a outer apply f(a.x)", []),
    ("\n  SELECT *\n  FROM a, b CROSS JOIN c JOIN d",
     [("QVRTJ001", 2, 3), ("QVRTJ002", 2, 3), ("QVRTJ101", 2, 3)]),
    # A CTE body and a parenthesised UNION branch are SELECTs of their own; a bare
    # branch, a FROM subquery and a parenthesised join used as a relation are not.
    ("with c as (select * from a join b)\nselect * from c", [("QVRTJ101", 1, 12)]),
    ("select 1 union all (select * from a cross join b)", [("QVRTJ002", 1, 21)]),
    ("select 1 union all select * from a cross join b", []),
    ("select * from (select * from a cross join b) s", []),
    ("select * from (a cross join b) join c on a.k = c.k", []),
    ("select 1", []),
])
def test_join_rule_positions(sql, expected):
    found, _ = faults_of([model("models/m.sql", sql)], ["QVRTJ"])
    assert [(code, line, column) for code, _, line, column in found] == expected


IMPORTS = ("with src as (select * from __source('crm', 'accounts')),\n"
           "mid as (select * from __ref('sales__int__orders'))\n")
NO_LITERAL = "authored without the literal"


@pytest.mark.parametrize("sql, authored, expected", [
    # A member written out by hand, and the same member taken from a declaration.
    ("select * from t where status = 'active'", None, [("QVRTH001", 1, 23)]),
    ("select * from t where status = 'active'", "select * from t where status = active", []),
    # A normalized enum column counts unless it is read straight from a source relation.
    (IMPORTS + "select * from mid where lower(status) = 'x'", NO_LITERAL, [("QVRTH001", 3, 25)]),
    (IMPORTS + "select * from src where lower(status) = 'x'", NO_LITERAL, []),
    (IMPORTS + "select * from mid join src on mid.k = src.k where lower(src.status) = 'x'", NO_LITERAL, []),
    (IMPORTS + "select * from mid join src on mid.k = src.k where lower(status) = 'x'", NO_LITERAL,
     [("QVRTH001", 3, 51)]),
    (IMPORTS + "select * from src where exists (select 1 from mid where lower(status) = 'x')", NO_LITERAL, []),
    # A literal inside an operand; a plain qualified column; no enum column at all.
    ("select * from t where status = lower('ACTIVE')", NO_LITERAL, [("QVRTH001", 1, 23)]),
    ("select * from t where t.status = 'a'", NO_LITERAL, []),
    ("select * from t where other_col = 'active'", None, []),
    # Numbers: a substring anywhere in the authored SQL; 0, 1 and -1 as written are fine.
    ("select * from t where amount > 100", "select * from t where amount > 1000", [("QVRTH002", 1, 23)]),
    ("select * from t where amount > 100", "select col_100_x", [("QVRTH002", 1, 23)]),
    ("select * from t where amount > 100", NO_LITERAL, []),
    ("select * from t where amount > -1 and flag = 0", None, []),
    ("select * from t where amount > -2", "2", [("QVRTH002", 1, 23)]),
    ("select * from t where amount > -2", "-2", [("QVRTH002", 1, 23)]),
    # Only CASE conditions are read in the projection; a CASE in an outer CASE's
    # condition is met twice.
    ("select amount > 100 as big from t", None, []),
    ("select case when amount > 100 then 1 end as big from t", None, [("QVRTH002", 1, 18)]),
    ("select case when (case when status = 'a' then 1 end) = 2 then 0 end from t", None,
     [("QVRTH001", 1, 18), ("QVRTH002", 1, 18), ("QVRTH001", 1, 29), ("QVRTH001", 1, 29)]),
    # Not comparisons.
    ("select * from t where status is distinct from 'a' or status like 'a%' or status in ('a')"
     " or amount between 5 and 9 or status <=> 'a'", None, []),
])
def test_decision_rule_positions(sql, authored, expected):
    m = model("models/m.sql", sql, enum_columns=["status"])
    if authored is not None:
        m["authored_sql"] = authored
    found, _ = faults_of([m], ["QVRTH"])
    assert [(code, line, column) for code, _, line, column in found] == expected
