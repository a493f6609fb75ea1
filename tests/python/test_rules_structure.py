"""The CTE structure, comment and CTE name rules, end to end through evaluate_json."""
import pytest

from conftest import evaluate, evaluate_error, model

REMEDIATION = {
    "QVRTS000": "Move this comment to the first inner line of the CTE it explains, or move model-level rationale "
                "into the MODEL description.",
    "QVRTS001": "Move transformation logic into named top-level CTEs before the terminal SELECT.",
    "QVRTS002": "Name the final logical CTE and leave one terminal SELECT from that CTE.",
    "QVRTS101": "Move each __ref(...) or __source(...) into one named top-level import CTE and reference that CTE "
                "from later logic.",
    "QVRTS201": "Enumerate output columns in this logical CTE or terminal SELECT; keep * only in a dependency "
                "import CTE.",
    "QVRTS202": "Enumerate matching columns in every branch or use a supported BY NAME set operation.",
    "QVRTS301": "Hoist this nested CTE into the model's top-level WITH list.",
    "QVRTS302": "Replace the recursive CTE with an explicit upstream model or a bounded non-recursive shape.",
    "QVRTS401": "Use stg_v/int_v/mart_v for a view, or change the materialization to match the non-view layer name.",
    "QVRTS501": "Name this CTE for what it holds, such as filtered_orders or top_two_finishers.",
}
MESSAGE = {
    "QVRTS000": "standalone SQL comments belong only on the first inner line of a CTE",
    "QVRTS001": "model SQL must keep transformation logic in top-level CTEs",
    "QVRTS201": "SELECT * is allowed only inside dependency import CTEs",
    "QVRTS202": "positional set operations must not use star branches",
    "QVRTS301": "CTEs must be top-level",
    "QVRTS302": "recursive CTEs are not permitted",
    "QVRTS401": "view materialization and model v marker must agree",
}
MIXED_STAR = ("SELECT *, a, b mixes a passthrough star with derived columns. The * exemption permits a lone "
              "SELECT * only. Move a and b into an earlier CTE so they are computed upstream, leaving the final "
              "select a pure SELECT *. If you need those columns in the output, drop the * exemption and "
              "enumerate every column explicitly.")

PATH = "models/sales/staging/sales__stg__orders.sql"

WELL_SHAPED = """\
with shop_orders as (
    -- raw orders as the shop exports them
    select * from __ref('sales__stg__shop_orders')
),

paid_orders as (
    select order_id, amount from shop_orders where status = 'paid'
)

select order_id, amount from paid_orders
"""


def fault(code, line=1, column=1, message=None, remediation=None, path=PATH):
    return {"code": code, "path": path, "line": line, "column": column,
            "message": message if message is not None else MESSAGE[code],
            "remediation": remediation if remediation is not None else REMEDIATION[code]}


def run(sql, select=("QVRTS",), name="sales__stg__orders", path=PATH, **settings):
    request = {"config": {"select": list(select), "cache": {"enabled": False}, **settings},
               "models": [model(path, sql, name=name)]}
    return evaluate(request)["faults"]


def test_a_well_shaped_model_passes():
    assert run(WELL_SHAPED) == []


def finding_order(faults):
    return sorted(faults, key=lambda f: (f["path"], f["line"], f["column"], f["code"], f["message"], f["remediation"]))


def test_every_rule_with_its_catalogue_texts():
    sql = """\
-- header
with recursive tmp as (
    with inner_rows as (select 1 as x) select * from inner_rows
),
orders as (select * from __ref('a') join __ref('b') using (id))
select * from __ref('c') union select * from tmp
"""
    assert run(sql, name="sales__stg_v__orders") == finding_order([
        fault("QVRTS000", 1, 1),
        fault("QVRTS001"),
        fault("QVRTS002", message="terminal SELECT must read from the final top-level CTE"),
        fault("QVRTS101", 5, 1, message='import CTE "orders" reads multiple dependencies'),
        fault("QVRTS101", 5, 1, message='import CTE "orders" appears after logical CTEs'),
        fault("QVRTS101", 5, 1, message='import CTE "orders" contains transformation logic'),
        fault("QVRTS101", message="each __ref/__source must appear once in its own top-level import CTE"),
        fault("QVRTS201", 3, 47),
        fault("QVRTS201", 5, 19),
        fault("QVRTS202"),
        fault("QVRTS301"),
        fault("QVRTS302"),
        fault("QVRTS401"),
        fault("QVRTS501", 2, 16, message='CTE "tmp" has a meaningless name'),
    ])


def test_terminal_select_with_logic():
    sql = WELL_SHAPED.replace("select order_id, amount from paid_orders",
                              "select order_id, amount * 2 as doubled from paid_orders")
    assert run(sql) == [fault("QVRTS002", message="terminal SELECT contains logic outside the final CTE")]


def test_view_marker_reads_the_model_config():
    models = [model(PATH, WELL_SHAPED, name="sales__stg__orders", config={"materialized": "view"}),
              model("models/b.sql", WELL_SHAPED, name="sales__mart_v__b", config={"materialized": "view"}),
              model("models/c.sql", WELL_SHAPED, name="sales__mart_v__c", config={"materialized": "table"})]
    request = {"config": {"select": ["QVRTS401"], "cache": {"enabled": False}}, "models": models}
    assert evaluate(request)["faults"] == [fault("QVRTS401", path="models/c.sql"), fault("QVRTS401")]


def test_allowed_models_keep_a_lone_star_only():
    allow = [{"paths": ["models/sales/*"], "reason": "staging passes columns through"}]
    lone = WELL_SHAPED.replace("select order_id, amount from paid_orders", "select * from paid_orders")
    assert run(lone, select=["QVRTS201"]) == [fault("QVRTS201", 10, 8)]
    assert run(lone, select=["QVRTS201"], select_star_allow=allow) == []
    mixed = WELL_SHAPED.replace("select order_id, amount from paid_orders", "select *, 1 as one from paid_orders")
    assert len(MIXED_STAR) == 314
    assert run(mixed, select=["QVRTS201"], select_star_allow=allow) == [
        fault("QVRTS201", 10, 8, remediation=MIXED_STAR)]


@pytest.mark.parametrize("pattern, reason", [
    ("models/[x", "unclosed character class; missing ']'"),
    ("models/{a,b", "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"),
])
def test_a_star_pattern_that_does_not_compile_fails_when_the_rule_runs(pattern, reason):
    allow = [{"paths": ["models/**"], "reason": "fine"}, {"paths": [pattern], "reason": "broken"}]
    request = {"config": {"select": ["QVRTS"], "cache": {"enabled": False}, "select_star_allow": allow},
               "models": [model(PATH, WELL_SHAPED)]}
    assert evaluate_error(request) == f"error parsing glob '{pattern}': {reason}"
    # Configuration validation does not compile the patterns: without the rule, or
    # without a model to check, nothing fails.
    request["config"]["select"] = ["QVRTS000"]
    assert evaluate(request)["faults"] == []
    request["config"]["select"] = ["QVRTS201"]
    request["models"] = []
    assert evaluate(request)["faults"] == []


def test_cte_name_lists():
    sql = "with Orders as (select * from __ref('a')) select id from Orders"
    assert run(sql, select=["QVRTS501"], cte_name_denylist=["orders"]) == [
        fault("QVRTS501", 1, 6, message='CTE "orders" has a meaningless name')]
    assert run(sql, select=["QVRTS501"], cte_name_denylist=["Orders"]) == []
    assert run(sql.replace("Orders", "tmp"), select=["QVRTS501"], cte_name_whitelist=["tmp"]) == []
