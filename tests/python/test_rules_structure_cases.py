"""The CTE structure, comment and CTE name rules case by case, end to end through
evaluate_json with every structure rule selected and the real catalogue texts."""
import pytest

from conftest import evaluate, evaluate_error, model

PATH = "models/sales/marts/sales__mart__orders.sql"
NAME = "sales__mart__orders"

CATALOGUE = {
    "QVRTS000": ("standalone SQL comments belong only on the first inner line of a CTE",
                 "Move this comment to the first inner line of the CTE it explains, or move model-level "
                 "rationale into the MODEL description."),
    "QVRTS001": ("model SQL must keep transformation logic in top-level CTEs",
                 "Move transformation logic into named top-level CTEs before the terminal SELECT."),
    "QVRTS002": ("the terminal SELECT must read from the final top-level CTE",
                 "Name the final logical CTE and leave one terminal SELECT from that CTE."),
    "QVRTS101": ("dependencies must be isolated in import CTEs",
                 "Move each __ref(...) or __source(...) into one named top-level import CTE and reference that "
                 "CTE from later logic."),
    "QVRTS201": ("SELECT * is allowed only inside dependency import CTEs",
                 "Enumerate output columns in this logical CTE or terminal SELECT; keep * only in a dependency "
                 "import CTE."),
    "QVRTS202": ("positional set operations must not use star branches",
                 "Enumerate matching columns in every branch or use a supported BY NAME set operation."),
    "QVRTS301": ("CTEs must be top-level", "Hoist this nested CTE into the model's top-level WITH list."),
    "QVRTS302": ("recursive CTEs are not permitted",
                 "Replace the recursive CTE with an explicit upstream model or a bounded non-recursive shape."),
    "QVRTS401": ("view materialization and model v marker must agree",
                 "Use stg_v/int_v/mart_v for a view, or change the materialization to match the non-view layer "
                 "name."),
    "QVRTS501": ("CTE names must describe their contents",
                 "Name this CTE for what it holds, such as filtered_orders or top_two_finishers."),
}
MIXED_STAR = ("SELECT *, a, b mixes a passthrough star with derived columns. The * exemption permits a lone "
              "SELECT * only. Move a and b into an earlier CTE so they are computed upstream, leaving the final "
              "select a pure SELECT *. If you need those columns in the output, drop the * exemption and "
              "enumerate every column explicitly.")


def fault(code, line=1, column=1, message=None, remediation=None):
    catalogue_message, catalogue_remediation = CATALOGUE[code]
    return {"code": code, "path": PATH, "line": line, "column": column,
            "message": catalogue_message if message is None else message,
            "remediation": catalogue_remediation if remediation is None else remediation}


def faults_of(code, sql, name=NAME, config=None, **settings):
    """The faults of one code when every structure rule is selected."""
    facts = {"config": config} if config is not None else {}
    request = {"config": {"select": ["QVRTS"], "cache": {"enabled": False}, **settings},
               "models": [model(PATH, sql, name=name, **facts)]}
    return [f for f in evaluate(request)["faults"] if f["code"] == code]


IMPORT = "select * from __ref('a')"


@pytest.mark.parametrize("sql, expected", [
    ("select * from __ref('a')", [fault("QVRTS001")]),
    (f"with a as ({IMPORT}) select * from a where x > 0", [fault("QVRTS001")]),
    (f"with a as ({IMPORT}) select x, count(*) from a group by x", [fault("QVRTS001")]),
    (f"with a as ({IMPORT}) select * from a", []),
])
def test_cte_only_body(sql, expected):
    assert faults_of("QVRTS001", sql) == expected


READS = "terminal SELECT must read from the final top-level CTE"
LOGIC = "terminal SELECT contains logic outside the final CTE"


@pytest.mark.parametrize("sql, expected", [
    (f"with a as ({IMPORT}), b as (select * from a) select * from a", [fault("QVRTS002", message=READS)]),
    (f"with a as ({IMPORT}) select id, id + 1 as n from a", [fault("QVRTS002", message=LOGIC)]),
    (f"with a as ({IMPORT}) select id, a.name as n from a", []),
    ("select id from __ref('a')", []),
    (f'with a as ({IMPORT}) select * from "a"', [fault("QVRTS002", message=READS)]),
    (f"with a as ({IMPORT}) select * from main.a", [fault("QVRTS002", message=READS)]),
])
def test_single_terminal_select(sql, expected):
    assert faults_of("QVRTS002", sql) == expected


COVERAGE = "each __ref/__source must appear once in its own top-level import CTE"


@pytest.mark.parametrize("sql, expected", [
    ("with src as (select * from __ref('a')), final as (select * from src) select * from final", []),
    ("with final as (select * from src), src as (select * from __ref('a')) select * from final",
     [fault("QVRTS101", 1, 36, message='import CTE "src" appears after logical CTEs')]),
    ("with src as (select * from __ref('a')), final as (select * from src) select * from __ref('b')",
     [fault("QVRTS101", message=COVERAGE)]),
    ("with a as (select * from __ref('x')), b as (select * from __ref('x')) select * from b",
     [fault("QVRTS101", message=COVERAGE)]),
    ("with src as (select * from __ref('a')) select * from src\n-- __ref('a')", [fault("QVRTS101", message=COVERAGE)]),
])
def test_dependency_imports(sql, expected):
    assert faults_of("QVRTS101", sql) == expected


STARS = "with a as (select * from __ref('x')), b as (select * from a) select * from b"
ALLOW = [{"paths": ["models/**/*_orders.sql"], "reason": "marts pass columns through"}]


def test_select_star_faults_and_the_allow_list():
    assert faults_of("QVRTS201", STARS) == [fault("QVRTS201", 1, 52), fault("QVRTS201", 1, 69)]
    assert faults_of("QVRTS201", STARS, select_star_allow=ALLOW) == []
    mixed = STARS.replace("select * from b", "select *, y from b")
    assert faults_of("QVRTS201", mixed, select_star_allow=ALLOW) == [
        fault("QVRTS201", 1, 69, remediation=MIXED_STAR)]
    assert len(MIXED_STAR) == 314


@pytest.mark.parametrize("pattern, allowed", [
    ("models/*", True),                # "*" also matches "/"
    ("models/sales/marts/sales__mart__orders.sql", True),
    ("models/s?les/**", True),
    ("Models/**", False),              # case-sensitive
    ("models/sales", False),           # the whole path must match
    ("models/{sales,crm}/**", True),
    ("models\\/**", False),            # a backslash is a character of its own, not an escape
])
def test_star_allow_patterns(pattern, allowed):
    allow = [{"paths": [pattern], "reason": "r"}]
    expected = [] if allowed else [fault("QVRTS201", 1, 52), fault("QVRTS201", 1, 69)]
    assert faults_of("QVRTS201", STARS, select_star_allow=allow) == expected


@pytest.mark.parametrize("sql", ["select 1", STARS])
def test_a_bad_star_pattern_ends_the_evaluation_whatever_the_sql(sql):
    request = {"config": {"select": ["QVRTS"], "cache": {"enabled": False},
                          "select_star_allow": [{"paths": ["models/[x"], "reason": "r"}]},
               "models": [model(PATH, sql, name=NAME)]}
    assert evaluate_error(request) == "error parsing glob 'models/[x': unclosed character class; missing ']'"


@pytest.mark.parametrize("sql, count", [
    ("select * from a union all select id from b", 1),
    ("select * from a union all by name select * from b", 0),
    ("select * from a union by name select * from b", 0),
    ("select * from a union distinct by name select * from b", 0),
    ("(select * from a union select * from b)", 2),
    ("select id from a intersect select t.* from t", 1),
])
def test_set_operation_stars(sql, count):
    assert faults_of("QVRTS202", sql) == [fault("QVRTS202")] * count


@pytest.mark.parametrize("code, sql, count", [
    ("QVRTS301", "with a as (with b as (select 1) select * from b) select * from a", 1),
    ("QVRTS301", "select * from (with b as (select 1) select * from b) s", 0),
    ("QVRTS302", "with recursive r as (select 1) select * from r", 1),
    ("QVRTS302", "with r as (select 1) select * from r", 0),
])
def test_nested_and_recursive_with(code, sql, count):
    assert faults_of(code, sql) == [fault(code)] * count


@pytest.mark.parametrize("name, config, count", [
    ("sales__stg_v__orders", None, 1),
    ("sales__stg__orders", {"materialized": "view"}, 1),
    ("sales__mart_v__x", {"materialized": "view"}, 0),
    ("sales__mart_v__x", {"materialized": "VIEW"}, 1),
    ("not a model name", {"materialized": "view"}, 0),
])
def test_view_marker(name, config, count):
    assert faults_of("QVRTS401", "select 1", name=name, config=config) == [fault("QVRTS401")] * count


@pytest.mark.parametrize("sql, lines", [
    ("with orders as (\n-- only paid orders\nselect * from __ref('a')\n) select * from orders", []),
    ("with orders as (\n-- only paid orders\n-- and more\nselect * from __ref('a')\n) select * from orders", [3]),
    ("-- header\nselect 1", [1]),
    ("select a -- note\nfrom t", [1]),
    ("select '--'", [1]),
    ("select 1\n/* a\nb */", [2]),
    # The closing line of a block comment becomes the saved line: no comment may stand
    # under it, even inside a CTE.
    ("with x as (\n/* a\nb */\n-- c\nselect 1) select * from x", [4]),
    # The two letters before "(" are compared as bytes: a final "\u0161" is not an "s".
    ("select '\norders a\u0161 (\n-- c\n' as v", [3]),
    # Lines end at a line feed, and a carriage return before it is dropped.
    ("with orders AS (\r\n-- c\r\n\t-- d\r\nselect 1) select * from orders\r\n", [3]),
    # Unicode white space is trimmed (inside a string literal, where the SQL lexer lets
    # it stand).
    ("select '\nx as (\u00a0\n\n\u3000/* c */\n' as v", []),
    ("select '\nx as (\u00a0\n\u2003-- c\n\u2003-- d\n' as v", [4]),
])
def test_comment_placement(sql, lines):
    assert faults_of("QVRTS000", sql) == [fault("QVRTS000", line) for line in lines]


def test_a_comment_under_an_opener_that_ends_in_alias():
    sql = "select '\nselect coalesce(x, y) as alias(\n-- c\n' as v"
    assert faults_of("QVRTS000", sql) == []


def meaningless(name, column=6):
    return [fault("QVRTS501", 1, column, message=f'CTE "{name}" has a meaningless name')]


@pytest.mark.parametrize("name, flagged", [
    *[(n, True) for n in ["tmp", "tmp2", "cte", "t", "t1", "ab", "x9", "q", "query3", "sub", "subquery", "step7",
                          "s2", "final2", "finalfinal", "Results"]],
    *[(n, False) for n in ["final", "final_cte", "orders_base", "abc", "steps", "tables", "t_1", "cte_1", "Final",
                           "FINAL_CTE", "Orders_Base"]],
])
def test_cte_names(name, flagged):
    sql = f"with {name} as (select 1) select * from {name}"
    assert faults_of("QVRTS501", sql) == (meaningless(name.lower()) if flagged else [])


@pytest.mark.parametrize("settings, name, flagged", [
    ({"cte_name_denylist": ["orders"]}, "Orders", True),
    ({"cte_name_denylist": ["Orders"]}, "Orders", False),
    ({"cte_name_whitelist": ["tmp"]}, "tmp", False),
    ({"cte_name_whitelist": ["TMP"]}, "tmp", True),
    ({"cte_name_whitelist": ["orders"], "cte_name_denylist": ["orders"]}, "orders", False),
    ({"cte_name_denylist": ["orders_base", "final"]}, "orders_base", False),
    ({"cte_name_denylist": ["final"]}, "final", False),
])
def test_cte_name_lists(settings, name, flagged):
    sql = f'with "{name}" as (select 1) select * from "{name}"'
    assert faults_of("QVRTS501", sql, **settings) == (meaningless(name.lower()) if flagged else [])
