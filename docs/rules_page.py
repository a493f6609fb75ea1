"""Writes docs/rules.md, the rule catalogue, from the module's catalogue_json() and the
examples below: for every rule what it checks, an example that fires and one that does
not. tests/python/test_docs.py checks that the page is what this script writes and that
every example does what the page says, so neither can drift from the engine.

    python docs/rules_page.py > docs/rules.md
"""
import json

from scope_index import scope_index

# A model that passes every model rule but the one an example is about.
WELL_SHAPED = """\
with shop_orders as (
    -- the shop's orders as exported
    select * from __ref('sales__stg__shop_orders')
),

paid_orders as (
    select order_id, amount from shop_orders where status = 'paid'
)

select order_id, amount from paid_orders
"""
PATH = "models/sales/staging/sales__stg__orders.sql"
# A custom host that reports nothing, for the rule about custom rules.
QUIET_HOST = ("import json, sys; r = json.loads(sys.stdin.readline()); "
              "json.dump({'protocol': 1, 'runtime_version': r['runtime_version'], 'messages': [], 'payload': []}, "
              "sys.stdout)")


def enum_file(path, bucket_path=None):
    """A public enum declaration in the scope index, in the enums role of models/finance."""
    return {"identity": path, "kind": "enum", "name": path.rsplit("/", 1)[1][:-4], "path": path, "line": 1,
            "column": 1, "scope": "global", "role": "enums", "role_root": "models/finance/enums",
            "bucket_path": bucket_path, "ownership_root": "models", "metadata": {}}


def unit_test(path, name, targets, root="tests/unit"):
    return {"source_path": path, "ownership_root": root, "block_index": 0, "name": name, "explicit_name": name,
            "mode": "model", "expected_model_names": [], "assertion_names": [],
            "assertion_target_model_names": [], "target_model_names": list(targets), "tested_resources": []}


def scenario(path, description):
    return {"source_path": path, "ownership_root": "tests/scenarios", "name": "s", "description": description,
            "expected_model_names": [], "assertion_names": [], "assertion_target_model_names": [],
            "target_model_names": []}


ORDERS = {"identity": "sales__stg__orders", "kind": "model", "name": "sales__stg__orders",
          "path": "models/sales/staging/sales__stg__orders.sql", "ownership_root": "models"}


def enum(name, path, members):
    return {"name": name, "relative_path": path, "members": [{"name": m, "value": m} for m in members]}


def custom_rule(test_case_count):
    return {"code": "XQVRTA001", "family": "hygiene", "slug": "no-todo-comments",
            "message": "model SQL must not carry TODO comments", "remediation": "Resolve the TODO.",
            "implementation_fingerprint": "checks-1", "enabled_by_default": True,
            "test_case_count": test_case_count}


HOST = {"program": "python3", "arguments": ["-c", QUIET_HOST], "timeout_millis": 10000,
        "runtime_version": "checks-1", "payload": {}}

# Each rule: what it checks, then a case that fires and one that does not. A case holds
# the model's SQL (`sql`, with `path` and `name` when they are not the defaults), more
# of the model's facts (`model`), more configuration (`config`), more request keys
# (`request`), or several models that only need a path (`paths`).
RULES = {
    "QVRTH001": ("A comparison of a column the model lists in `enum_columns` with a string literal that also "
                 "stands, byte for byte, in the model's `authored_sql` (or with a lower- or upper-cased "
                 "operand): the value should come from the enum's declared members, so that the SQL as "
                 "authored does not write it out.",
                 {"sql": "with accounts as (select * from __source('crm', 'accounts'))\n"
                         "select account_id from accounts where status = 'active'",
                  "model": {"enum_columns": ["status"]}},
                 {"sql": "with accounts as (select * from __source('crm', 'accounts'))\n"
                         "select account_id from accounts where status = 'active'",
                  "model": {"enum_columns": ["status"],
                            "authored_sql": "with accounts as (select * from __source('crm', 'accounts'))\n"
                                            'select account_id from accounts where status = @enum("account_status").ACTIVE'}}),
    "QVRTH002": ("A comparison with a number other than `0`, `1` and `-1` that also stands in the model's "
                 "`authored_sql` (anywhere, even inside a longer number or a name): the number should be a "
                 "declared constant.",
                 {"sql": "with orders as (select * from __ref('sales__stg__orders'))\n"
                         "select order_id from orders where amount > 250"},
                 {"sql": "with orders as (select * from __ref('sales__stg__orders'))\n"
                         "select order_id from orders where amount > 0"}),
    "QVRTH101": ("Two enums with the same members (names and values, in any order): public ones (the "
                 "request's `public_enums`) and those declared with a model (`enum_declarations`) alike.",
                 {"request": {"public_enums": [
                     enum("order_status", "models/sales/enums/order_status.sql", ["open", "paid"]),
                     enum("invoice_status", "models/finance/enums/invoice_status.sql", ["open", "paid"])]}},
                 {"request": {"public_enums": [
                     enum("order_status", "models/sales/enums/order_status.sql", ["open", "paid"]),
                     enum("invoice_status", "models/finance/enums/invoice_status.sql", ["draft", "sent"])]}}),
    "QVRTH201": ("A public enum or constant declared in a file whose second folder (`models/<domain>/...`) is "
                 "not one of `domains`, or whose path has fewer than three parts. With `domains` empty, any "
                 "second folder passes.",
                 {"config": {"domains": ["sales"]},
                  "request": {"public_enums": [enum("order_status", "models/enums/order_status.sql", ["open"])]}},
                 {"config": {"domains": ["sales"]},
                  "request": {"public_enums": [enum("order_status", "models/sales/enums/order_status.sql",
                                                    ["open"])]}}),
    "QVRTH301": ("A declaration role folder (from the scope index) holding files directly and in buckets at "
                 "once: it must be flat or grouped.",
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file("models/finance/enums/status.sql"),
                     enum_file("models/finance/enums/payment/method.sql", "payment")])}},
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file("models/finance/enums/status.sql"),
                     enum_file("models/finance/enums/method.sql")])}}),
    "QVRTH302": ("Buckets nested deeper below a declaration role folder than `max_role_container_depth` "
                 "(default 1).",
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file("models/finance/enums/payment/cards/method.sql", "payment/cards")])}},
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file("models/finance/enums/payment/method.sql", "payment")])}}),
    "QVRTH303": ("More files in one declaration folder or bucket than `max_macro_container_files`, "
                 "`max_enum_container_files` or `max_constant_container_files` (default 10 each).",
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file(f"models/finance/enums/e{i:02}.sql") for i in range(11)])}},
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file(f"models/finance/enums/e{i:02}.sql") for i in range(10)])}}),
    "QVRTH304": ("A declaration bucket with a name that says nothing (`misc`, `util`, `common`, `shared` "
                 "and the like).",
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file("models/finance/enums/misc/method.sql", "misc")])}},
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file("models/finance/enums/payment/method.sql", "payment")])}}),
    "QVRTH305": ("Sibling declaration files whose names share a leading token (at least "
                 "`min_shared_container_prefix_files` of them, default 2): the token is a bucket in hiding.",
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file("models/finance/enums/payment_status.sql"),
                     enum_file("models/finance/enums/payment_method.sql")])}},
                 {"request": {"scope_index": scope_index(declarations=[
                     enum_file("models/finance/enums/payment/status.sql", "payment"),
                     enum_file("models/finance/enums/payment/method.sql", "payment")])}}),
    "QVRTJ001": ("A join written as a comma between FROM items.",
                 {"sql": "with orders as (select * from __ref('sales__stg__orders')),\n"
                         "customers as (select * from __ref('customers__stg__accounts')),\n"
                         "joined as (select o.order_id, c.name from orders o, customers c "
                         "where o.customer_id = c.customer_id)\n"
                         "select order_id, name from joined"},
                 {"sql": "with orders as (select * from __ref('sales__stg__orders')),\n"
                         "customers as (select * from __ref('customers__stg__accounts')),\n"
                         "joined as (select o.order_id, c.name from orders o "
                         "join customers c on o.customer_id = c.customer_id)\n"
                         "select order_id, name from joined"}),
    "QVRTJ002": ("A CROSS JOIN. Where one is meant, a rule exception for the model's file says so "
                 "(`rule_exceptions`).",
                 {"sql": "with days as (select * from __ref('sales__stg__days')),\n"
                         "stores as (select * from __ref('sales__stg__stores')),\n"
                         "store_days as (select d.day, s.store_id from days d cross join stores s)\n"
                         "select day, store_id from store_days"},
                 {"sql": "with days as (select * from __ref('sales__stg__days')),\n"
                         "stores as (select * from __ref('sales__stg__stores')),\n"
                         "store_days as (select d.day, s.store_id from days d join stores s on d.day >= s.opened_on)\n"
                         "select day, store_id from store_days"}),
    "QVRTJ101": ("A join other than a cross join without an ON or USING that constrains it (`ON true` or "
                 "`ON 1 = 1` does not).",
                 {"sql": "with orders as (select * from __ref('sales__stg__orders')),\n"
                         "customers as (select * from __ref('customers__stg__accounts')),\n"
                         "joined as (select o.order_id, c.name from orders o join customers c on true)\n"
                         "select order_id, name from joined"},
                 {"sql": "with orders as (select * from __ref('sales__stg__orders')),\n"
                         "customers as (select * from __ref('customers__stg__accounts')),\n"
                         "joined as (select o.order_id, c.name from orders o join customers c using (customer_id))\n"
                         "select order_id, name from joined"}),
    "QVRTL001": ("A reference (`references`, `ref` kind) from a model to a model of a later layer, such as "
                 "a staging model reading a mart.",
                 {"sql": "with totals as (select * from __ref('sales__mart__totals'))\nselect order_id from totals",
                  "model": {"references": [{"ref_kind": "ref", "ref_name": "sales__mart__totals"}]}},
                 {"path": "models/sales/mart/sales__mart__daily_revenue.sql",
                  "sql": "with orders as (select * from __ref('sales__stg__orders'))\nselect order_id from orders",
                  "model": {"references": [{"ref_kind": "ref", "ref_name": "sales__stg__orders"}]}}),
    "QVRTL101": ("A table named by two or more parts (`raw.orders`, `db.raw.orders`) in a FROM list or a JOIN "
                 "of the model's query or of its CTEs, instead of through `__ref(...)` or `__source(...)`. A "
                 "name of one part (`orders`) never fires, nor does a table inside a subquery or a "
                 "parenthesised join in FROM.",
                 {"sql": "with orders as (select * from raw.orders)\nselect order_id from orders"},
                 {"sql": "with orders as (select * from __source('shop', 'orders'))\nselect order_id from orders"}),
    "QVRTN001": ("A declared column named like a flag (starting with `is_`, `has_` or `can_`) whose type "
                 "is not BOOLEAN.",
                 {"model": {"columns": [{"name": "is_paid", "type": "VARCHAR"}]}},
                 {"model": {"columns": [{"name": "is_paid", "type": "BOOLEAN"}]}}),
    "QVRTN002": ("A declared column named like a point in time (ending in `_at`, `_ts` or `_timestamp`) "
                 "whose type is not a TIMESTAMP type.",
                 {"model": {"columns": [{"name": "ordered_at", "type": "DATE"}]}},
                 {"model": {"columns": [{"name": "ordered_at", "type": "TIMESTAMP"}]}}),
    "QVRTN003": ("A declared column named like a day (ending in `_date`) whose type is not DATE.",
                 {"model": {"columns": [{"name": "order_date", "type": "VARCHAR"}]}},
                 {"model": {"columns": [{"name": "order_date", "type": "DATE"}]}}),
    "QVRTR001": ("A model name outside the grammar `<domain>__<layer>__<entity>[__<source>]`: three or four "
                 "parts joined by `__`, the domain, entity and source each a lower-case ASCII letter followed by "
                 "lower-case ASCII letters, digits and `_`, and the layer one of the seven layer words `stg`, "
                 "`stg_v`, `int_clean`, `int_enriched`, `int_v`, `mart` and `mart_v`. Or a name whose domain "
                 "`domains` does not list; with `domains` empty, the domain part is not checked against a list.",
                 {"name": "orders", "config": {"domains": ["sales"]}},
                 {"config": {"domains": ["sales"]}}),
    "QVRTR002": ("A model whose path lacks the folders its name's layer word asks for: `stg` and `stg_v` "
                 "under `staging`, `int_clean` under `intermediate/clean`, `int_enriched` under "
                 "`intermediate/enriched`, `int_v` under `intermediate`, `mart` and `mart_v` under `mart` (those "
                 "folder names one after the other anywhere in the path; `layout.levels` does not change them). "
                 "A name outside the grammar is left to `QVRTR001`.",
                 {"path": "models/sales/mart/sales__stg__orders.sql"},
                 {"path": "models/sales/staging/sales__stg__orders.sql"}),
    "QVRTR201": ("A model name's source suffix that `retired_source_tokens` retires or that "
                 "`approved_source_tokens` does not list.",
                 {"path": "models/crm/staging/crm__stg__contacts__sf.sql",
                  "config": {"retired_source_tokens": {"sf": "salesforce"}}},
                 {"path": "models/crm/staging/crm__stg__contacts__salesforce.sql",
                  "config": {"retired_source_tokens": {"sf": "salesforce"},
                             "approved_source_tokens": ["salesforce"]}}),
    "QVRTR301": ("A reference (`references`) whose model name does not follow the model grammar.",
                 {"model": {"references": [{"ref_kind": "ref", "ref_name": "ShopOrders"}]}},
                 {"model": {"references": [{"ref_kind": "ref", "ref_name": "sales__stg__shop_orders"}]}}),
    "QVRTR401": ("A model whose `config` does not say `contract = \"enforced\"`.",
                 {"model": {"config": {"materialized": "table"}}},
                 {"model": {"config": {"materialized": "table", "contract": "enforced"}}}),
    "QVRTR500": ("A model that does not lie beneath exactly one domain root and one of `layout.levels`.",
                 {"paths": ["models/orders.sql"]},
                 {"paths": ["models/sales/staging/orders.sql"]}),
    "QVRTR501": ("An owner folder below a level that holds models directly and in child folders at once.",
                 {"paths": ["models/finance/mart/orders/a.sql", "models/finance/mart/orders/daily/b.sql"]},
                 {"paths": ["models/finance/mart/orders/a.sql", "models/finance/mart/orders/b.sql"]}),
    "QVRTR502": ("Owner folders below a level deeper than `max_subdomain_depth` (default 1).",
                 {"paths": ["models/finance/mart/orders/daily/b.sql"]},
                 {"paths": ["models/finance/mart/orders/b.sql"]}),
    "QVRTR503": ("Sibling owner or domain folders whose names share a leading token (at least "
                 "`min_shared_owner_prefix_directories` of them, default 2): the token is an owner in hiding.",
                 {"paths": ["models/finance/mart/pay_in/c.sql", "models/finance/mart/pay_out/d.sql"]},
                 {"paths": ["models/finance/mart/payments/c.sql", "models/finance/mart/refunds/d.sql"]}),
    "QVRTS000": ("A comment anywhere but on the first line inside a CTE. The model's `query_sql` is read line "
                 "by line as text: a line that begins with `--` or `/*` fires unless it is the first such line "
                 "under a line ending in `<name> as (` (blank lines between aside), and any other line that "
                 "holds `--` or `/*` fires too, whether they open a trailing comment or stand inside a string "
                 "literal. One fault a line; the inner lines of a block comment are not looked at.",
                 {"sql": "-- paid orders only\n" + WELL_SHAPED},
                 {"sql": WELL_SHAPED}),
    "QVRTS001": ("Transformation logic outside top-level CTEs: a model whose body is not a WITH list "
                 "followed by one SELECT.",
                 {"sql": "select order_id, amount from __ref('sales__stg__shop_orders') where status = 'paid'"},
                 {"sql": WELL_SHAPED}),
    "QVRTS002": ("A terminal SELECT that does more than pass through the columns of the last CTE: it must "
                 "read from that CTE, with no expressions, joins or filters.",
                 {"sql": WELL_SHAPED.replace("select order_id, amount from paid_orders",
                                             "select order_id, amount * 2 as doubled from paid_orders")},
                 {"sql": WELL_SHAPED}),
    "QVRTS101": ("A `__ref(...)` or `__source(...)` outside an import CTE of its own: each dependency in one "
                 "top-level CTE that only selects from it, before the logic. The rule finds the calls twice, in "
                 "the model's text as written and in each CTE as the parser renders it (letter case aside), and "
                 "every call must be the same in both: write them as `__ref('a')` and `__source('s', 't')`, "
                 "with no space inside the parentheses and one space after the comma. "
                 "`__source('s','t')`, `__ref( 'a' )` or a call broken over two lines gives the fault \"each "
                 "__ref/__source must appear once in its own top-level import CTE\". So does a call written in "
                 "a comment (or a string literal), wherever it stands and even beside the same call in its "
                 "import CTE: it counts in the text, and no CTE renders it. A comment can name a dependency "
                 "without a call: `__ref` not followed at once by `(` is none.",
                 {"sql": "with orders as (select * from __ref('sales__stg__shop_orders') "
                         "join __ref('sales__stg__shop_refunds') using (order_id))\n"
                         "select order_id from orders"},
                 {"sql": WELL_SHAPED}),
    "QVRTS201": ("`SELECT *` outside an import CTE, unless `select_star_allow` covers the model (and then "
                 "only a lone `*`).",
                 {"sql": WELL_SHAPED.replace("select order_id, amount from paid_orders", "select * from paid_orders")},
                 {"sql": WELL_SHAPED}),
    "QVRTS202": ("A UNION, INTERSECT or EXCEPT with a `*` branch, which pairs columns by position.",
                 {"sql": "with shop_orders as (select * from __ref('sales__stg__shop_orders')),\n"
                         "pos_orders as (select * from __ref('sales__stg__pos_orders')),\n"
                         "all_orders as (select * from shop_orders union all select * from pos_orders)\n"
                         "select order_id from all_orders"},
                 {"sql": "with shop_orders as (select * from __ref('sales__stg__shop_orders')),\n"
                         "pos_orders as (select * from __ref('sales__stg__pos_orders')),\n"
                         "all_orders as (select order_id from shop_orders union all select order_id from pos_orders)\n"
                         "select order_id from all_orders"}),
    "QVRTS301": ("A WITH inside a CTE.",
                 {"sql": "with orders as (select * from __ref('sales__stg__shop_orders')),\n"
                         "paid_orders as (with paid as (select order_id from orders where status = 'paid') "
                         "select order_id from paid)\n"
                         "select order_id from paid_orders"},
                 {"sql": WELL_SHAPED}),
    "QVRTS302": ("A recursive CTE.",
                 {"sql": "with recursive day_numbers as (select 1 as n union all "
                         "select n + 1 from day_numbers where n < 7)\n"
                         "select n from day_numbers"},
                 {"sql": WELL_SHAPED}),
    "QVRTS401": ("A model materialized as a view without the view marker in its layer (`stg_v`, `int_v`, "
                 "`mart_v`), or one with the marker that is not a view.",
                 {"model": {"config": {"materialized": "view"}}},
                 {"name": "sales__stg_v__orders", "model": {"config": {"materialized": "view"}}}),
    "QVRTS501": ("A top-level CTE named for nothing it holds: a generic word (`tmp`, `cte`, `data`, `results`, "
                 "`misc`, ...), such a word followed by digits (`cte2`, `final2`), or one or two letters "
                 "followed only by digits (`t`, `ab`, `x9`), and the names in `cte_name_denylist`. Names are "
                 "compared in lower case, with the lists' entries as written. `final`, `final_cte`, names "
                 "ending in `_base` and the names in `cte_name_whitelist` never fire, even when the denylist "
                 "holds them.",
                 {"sql": WELL_SHAPED.replace("paid_orders", "tmp")},
                 {"sql": WELL_SHAPED}),
    "QVRTT001": ("A SQL unit test outside `tests/unit` or a scenario outside `tests/scenarios`.",
                 {"request": {"sql_tests": [unit_test("tests/checks/test_sales_stg_orders__loads_rows.sql",
                                                      "sales__stg__orders: loads rows", [],
                                                      root="tests/checks")]}},
                 {"request": {"sql_tests": [unit_test("tests/unit/test_sales_stg_orders__loads_rows.sql",
                                                      "sales__stg__orders: loads rows", [])]}}),
    "QVRTT002": ("A unit-test file not named `test_<subject>__<behavior>.sql` after its TEST name (subject: "
                 "behavior), or a scenario file not named `<subject>__<behavior>.sql`.",
                 {"request": {"sql_tests": [unit_test("tests/unit/test_orders__loads.sql", "orders: reloads data", [])]}},
                 {"request": {"sql_tests": [unit_test("tests/unit/test_orders__reloads_data.sql",
                                                      "orders: reloads data", [])]}}),
    "QVRTT003": ("A unit test whose file does not mirror the folder of the resources it tests (from the "
                 "scope index): a test of `models/sales/staging/...` lives under `tests/unit/sales/staging/`.",
                 {"request": {"scope_index": scope_index(resources=[ORDERS]),
                              "sql_tests": [unit_test("tests/unit/test_sales_stg_orders__loads_rows.sql",
                                                      "sales__stg__orders: loads rows", ["sales__stg__orders"])]}},
                 {"request": {"scope_index": scope_index(resources=[ORDERS]),
                              "sql_tests": [unit_test("tests/unit/sales/staging/test_sales_stg_orders__loads_rows.sql",
                                                      "sales__stg__orders: loads rows", ["sales__stg__orders"])]}}),
    "QVRTT004": ("A TEST block whose name is not `<subject>: <expected behavior>` with the subject naming "
                 "the model it targets.",
                 {"request": {"sql_tests": [unit_test("tests/unit/test_orders__loads_rows.sql",
                                                      "daily: loads rows", ["orders"])]}},
                 {"request": {"sql_tests": [unit_test("tests/unit/test_orders__loads_rows.sql",
                                                      "orders: loads rows", ["orders"])]}}),
    "QVRTT101": ("A scenario whose description or file name is a generic case label rather than a "
                 "business behavior.",
                 {"request": {"sql_scenarios": [scenario("tests/scenarios/orders__case_2.sql",
                                                         "Late refund is credited")]}},
                 {"request": {"sql_scenarios": [scenario("tests/scenarios/orders__late_refund.sql",
                                                         "Late refund is credited")]}}),
    "QVRTX001": ("A model with logic (not one that only passes a source through) that declares fewer audits "
                 "(`declared_audit_count`) than `min_audits_per_model` (default 1; `threshold_overrides` set "
                 "it per path).",
                 {"sql": WELL_SHAPED, "model": {"declared_audit_count": 0}},
                 {"sql": WELL_SHAPED, "model": {"declared_audit_count": 1}}),
    "QVRTX002": ("A model with logic that fewer unit tests target (`targeting_test_count`) than "
                 "`min_tests_per_model` (default 1; `threshold_overrides` set it per path).",
                 {"sql": WELL_SHAPED, "model": {"targeting_test_count": 0}},
                 {"sql": WELL_SHAPED, "model": {"targeting_test_count": 1}}),
    "QVRTX201": ("A selected custom rule with fewer harness test cases (`test_case_count`) than "
                 "`min_custom_rule_test_cases` (default 1). Selecting any custom rule selects this rule too.",
                 {"config": {"select": ["XQVRTA001"]},
                  "request": {"custom_rules": [custom_rule(0)], "custom_host": HOST}},
                 {"config": {"select": ["XQVRTA001"]},
                  "request": {"custom_rules": [custom_rule(1)], "custom_host": HOST}}),
}


def request_of(code, case, python="python3"):
    """The evaluation request of one example: the rule alone selected, the cache off."""
    config = {"select": [code], "cache": {"enabled": False}, **case.get("config", {})}
    request = {"config": config, **json.loads(json.dumps(case.get("request", {})))}
    if request.get("custom_host"):
        request["custom_host"]["program"] = python
    if "paths" in case:
        request["models"] = [{"name": p.rsplit("/", 1)[1][:-4], "relative_path": p,
                              "query_sql": "select 1 as one", "authored_sql": "select 1 as one"}
                             for p in case["paths"]]
    else:
        # Also where only other facts matter: the project-level rules run with the first model.
        path = case.get("path", PATH)
        sql = case.get("sql", WELL_SHAPED)
        model = {"name": case.get("name", path.rsplit("/", 1)[1][:-4]), "relative_path": path,
                 "query_sql": sql, "authored_sql": sql, "config": {"materialized": "table", "contract": "enforced"},
                 "declared_audit_count": 1, "targeting_test_count": 1, **case.get("model", {})}
        request["models"] = [model]
    return request


def show(value, indent=0):
    """JSON as the page shows it: a value on one line when it fits, else one member or
    element a line."""
    text = json.dumps(value)
    if len(text) + indent <= 100 or not isinstance(value, (dict, list)) or not value:
        return text
    pad = " " * (indent + 2)
    if isinstance(value, dict):
        inner = [f"{pad}{json.dumps(key)}: {show(item, indent + 2)}" for key, item in value.items()]
        return "{\n" + ",\n".join(inner) + "\n" + " " * indent + "}"
    inner = [pad + show(item, indent + 2) for item in value]
    return "[\n" + ",\n".join(inner) + "\n" + " " * indent + "]"


def describe(case):
    """The example as the page shows it: what differs from a plain request."""
    lines = []
    if "paths" in case:
        lines.append("Models at " + ", ".join(f"`{p}`" for p in case["paths"]) + ".")
    elif "request" in case and not {"sql", "model", "path", "name"} & set(case):
        lines.append("Any model (the rule runs once per evaluation, with the first model), and the facts below.")
    else:
        path = case.get("path", PATH)
        name = case.get("name", path.rsplit("/", 1)[1][:-4])
        lines.append(f"The model `{name}` at `{path}`"
                     + (":" if "sql" in case else " (SQL that passes the other rules)."))
        if "sql" in case:
            lines += ["", "```sql", case["sql"].rstrip("\n"), "```"]
        if "model" in case:
            lines += ["", "with the facts", "", "```json", show(case["model"]), "```"]
    if "config" in case:
        lines += ["", "Configuration:", "", "```json", show(case["config"]), "```"]
    if "request" in case:
        shown = {key: ("{...}" if key == "custom_host" else value) for key, value in case["request"].items()}
        lines += ["", "Request:", "", "```json", show(shown), "```"]
    return "\n".join(lines)


def render(catalogue):
    """The page, from the catalogue_json() document."""
    rules = catalogue["rules"]
    out = ["# Rules", "",
           "The built-in rules, as `catalogue_json()` lists them: each rule's code, family, slug, message and",
           "remediation, what it checks, an example that makes it fire and one that does not. Every example",
           "is a request with only that rule selected and the cache off; tests/python/test_docs.py evaluates",
           "them all. Written by `python docs/rules_page.py > docs/rules.md`: edit the script, not this page.",
           "",
           "Select rules with `select` and `ignore` ([configuration.md](configuration.md)): `QVRT` selects all,",
           "`QVRTS` a family's codes, `QVRTS201` one rule. A project-wide rule judges the project as a whole:",
           "selecting one makes vesk compute the project fingerprint, and its faults are found afresh on",
           "every evaluation.", "",
           "| code | family | slug | message | project-wide |", "|---|---|---|---|---|"]
    for rule in rules:
        out.append(f"| [`{rule['code']}`](#{rule['code'].lower()}) | {rule['family']} | {rule['slug']} | "
                   f"{rule['message']} | {'yes' if rule['project_wide'] else ''} |")
    for rule in rules:
        checks, fires, passes = RULES[rule["code"]]
        out += ["", f"## {rule['code']}", "",
                f"`{rule['slug']}`, family {rule['family']}: {rule['message']}.", "",
                f"What it checks: {checks}", "",
                "How to mend it:", "", "```text", rule["remediation"], "```", "",
                "Fires:", "", describe(fires), "",
                "Does not fire:", "", describe(passes)]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    import _vesk_native

    print(render(json.loads(_vesk_native.catalogue_json())), end="")
