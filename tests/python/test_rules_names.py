"""The name and layer rules end to end through evaluate_json: the real catalogue texts,
the messages the rules format, positions, the order the blocks build faults in (kept by
the cache file), and the cache serving the same faults."""
import hashlib
import json

import pytest

import _vesk_native as native
from conftest import evaluate, evaluate_error

CATALOGUE = {entry["code"]: entry for entry in json.loads(native.catalogue_json())["rules"]}
NAME_RULES = ["QVRTL001", "QVRTL101", "QVRTR001", "QVRTR002", "QVRTR201", "QVRTR301", "QVRTR401"]


def fault(code, path, message=None, remediation=None, line=1, column=1):
    entry = CATALOGUE[code]
    return {"code": code, "path": path, "line": line, "column": column,
            "message": entry["message"] if message is None else message,
            "remediation": entry["remediation"] if remediation is None else remediation}


def named(name, relative_path, sql="select 1 as one", contract="enforced", **facts):
    return {"name": name, "relative_path": relative_path, "query_sql": sql, "authored_sql": sql,
            "config": {"contract": contract}, **facts}


def ref(kind, name):
    return {"ref_kind": kind, "ref_name": name}


def run(models, select=NAME_RULES, project_dir=None, cache=False, **settings):
    request = {"config": {"select": select, "cache": {"enabled": cache}, **settings}, "models": models}
    if project_dir is not None:
        request["project_dir"] = str(project_dir)
    return evaluate(request)


def test_every_code_fires_with_its_texts():
    models = [
        # Reaches forward to a mart, reads a raw table, and breaks the grammar in three references.
        named("sales__stg__orders", "models/sales/staging/orders.sql",
              "select o.id\nfrom __ref('sales__mart__totals') t\n  join  Raw.\"Orders\" o on t.id = o.id",
              references=[ref("ref", "sales__mart__totals"), ref("ref", "Totals")]),
        # Unknown domain, wrong folder, retired source token, no enforced contract.
        named("crm__int_clean__contacts__sf", "models/crm/intermediate/contacts.sql", contract={"enforced": True}),
        named("sales__intermediate__orders", "models/sales/intermediate/orders.sql"),
        named("orders", "models/orders.sql"),
        named("sales__mart__daily__shopify", "models/sales/mart/daily.sql", contract="Enforced",
              references=[ref("source", "stripe")]),
    ]
    result = run(models, domains=["sales"], retired_source_tokens={"sf": "salesforce"},
                 approved_source_tokens=["salesforce", "stripe"])
    assert result["faults"] == [
        fault("QVRTR001", "models/crm/intermediate/contacts.sql", 'model "crm__int_clean__contacts__sf" uses unknown '
              'domain "crm"', "Rename the model into a configured vesk domain, or add this domain to vesk.domains "
              "when it is an intentional project owner."),
        fault("QVRTR002", "models/crm/intermediate/contacts.sql",
              'int_clean model "crm__int_clean__contacts__sf" must live under a intermediate/clean/ folder'),
        fault("QVRTR201", "models/crm/intermediate/contacts.sql", 'model "crm__int_clean__contacts__sf" uses retired '
              'source token "sf"', "Rename the model's source token to \"salesforce\"; update references at the "
              "same model path."),
        fault("QVRTR401", "models/crm/intermediate/contacts.sql"),
        fault("QVRTR001", "models/orders.sql",
              'model "orders" does not follow <domain>__<layer>__<entity>[__<source>]'),
        fault("QVRTR001", "models/sales/intermediate/orders.sql",
              'model "sales__intermediate__orders" uses unsupported intermediate layer "intermediate"'),
        fault("QVRTR201", "models/sales/mart/daily.sql", 'model "sales__mart__daily__shopify" uses unapproved source '
              'token "shopify"', "Rename the source suffix to a token listed in vesk.approved_source_tokens at this "
              "model path."),
        fault("QVRTR401", "models/sales/mart/daily.sql"),
        fault("QVRTL001", "models/sales/staging/orders.sql",
              "sales__stg__orders reaches forward from stg to mart via sales__mart__totals"),
        fault("QVRTR301", "models/sales/staging/orders.sql", 'reference "Totals" does not follow vesk model grammar',
              "Rename the referenced model to <domain>__<layer>__<entity>[__<source>] and update this __ref at the "
              "current model path."),
        # The rendered name keeps its quotes and is then quoted; the position is its first part.
        fault("QVRTL101", "models/sales/staging/orders.sql",
              'raw qualified table "Raw.\\"Orders\\"" bypasses the Velmoric graph', line=3, column=9),
    ]
    assert CATALOGUE["QVRTR401"]["message"] == "models must declare an enforced output contract"


def test_block_order_is_kept_in_the_cache_and_served_again(tmp_path):
    project = tmp_path / "project"
    project.mkdir()
    path = "models/x.sql"
    models = [named("Orders", path, "select *\nfrom db.orders", contract=None,
                    references=[ref("ref", "bad name"), ref("source", "sf")])]
    settings = {"retired_source_tokens": {"sf": "salesforce"}}
    first = run(models, project_dir=project, cache=True, **settings)
    assert (first["cache_hits"], first["cache_misses"]) == (0, 1)
    expected = [
        fault("QVRTL101", path, 'raw qualified table "db.orders" bypasses the Velmoric graph', line=2, column=6),
        fault("QVRTR001", path, 'model "Orders" does not follow <domain>__<layer>__<entity>[__<source>]'),
        fault("QVRTR201", path, 'model "Orders" uses retired source token "sf"',
              "Rename the model's source token to \"salesforce\"; update references at the same model path."),
        fault("QVRTR301", path, 'reference "bad name" does not follow vesk model grammar',
              "Rename the referenced model to <domain>__<layer>__<entity>[__<source>] and update this __ref at the "
              "current model path."),
        fault("QVRTR401", path),
    ]
    # The cache keeps the faults as the blocks built them: L101 before the rules without a position.
    cache_file = project / "target" / "vesk-cache" / (hashlib.sha256(path.encode()).hexdigest() + ".json")
    cached = json.loads(cache_file.read_text(encoding="utf-8"))["value"]
    assert cached == expected
    # The result lists them in finding order: by position, then code.
    assert first["faults"] == expected[1:4] + expected[4:] + expected[:1]
    second = run(models, project_dir=project, cache=True, **settings)
    assert (second["cache_hits"], second["cache_misses"]) == (1, 0)
    assert second["faults"] == first["faults"]


def test_unselected_codes_stay_silent_and_unusable_sql_still_fails():
    models = [named("orders", "models/orders.sql", "select * from raw.orders", contract=None)]
    assert run(models, select=["QVRTR401"])["faults"] == [fault("QVRTR401", "models/orders.sql")]
    assert run(models, select=["QVRTL101"])["faults"] == [
        fault("QVRTL101", "models/orders.sql", 'raw qualified table "raw.orders" bypasses the Velmoric graph',
              column=15)]
    broken = [named("sales__stg__orders", "models/orders.sql", "select 1; select 2")]
    assert evaluate_error({"config": {"select": ["QVRTR401"]}, "models": broken}) == \
        "could not parse models/orders.sql for vesk: expected one statement"
    not_query = [named("sales__stg__orders", "models/orders.sql", "insert into t values (1)")]
    assert evaluate_error({"config": {"select": ["QVRTR401"]}, "models": not_query}) == \
        "could not parse models/orders.sql for vesk: expected a query"


@pytest.mark.parametrize("settings, name, folder, codes", [
    # With `domains` empty the domain part is held to the grammar alone.
    ({}, "crm__stg__contacts", "crm/staging", []),
    ({"domains": ["sales"]}, "crm__stg__contacts", "crm/staging", ["QVRTR001"]),
    # The folders a layer word asks for are fixed: other `layout.levels` do not move them.
    ({"layout": {"levels": ["bronze", "gold"]}}, "sales__stg__orders", "sales/bronze", ["QVRTR002"]),
    ({"layout": {"levels": ["bronze", "gold"]}}, "sales__stg__orders", "sales/staging", []),
    ({}, "sales__int_v__orders", "sales/intermediate", []),
    ({}, "sales__int_v__orders", "sales/enriched", ["QVRTR002"]),
])
def test_the_domain_list_and_the_layer_folders(settings, name, folder, codes):
    models = [named(name, f"models/{folder}/{name}.sql")]
    assert [f["code"] for f in run(models, select=["QVRTR001", "QVRTR002"], **settings)["faults"]] == codes


def contract_faults(config_text):
    """The faults of QVRTR401 for one model whose `config` is given as raw JSON text."""
    model = ('{"name": "sales__stg__orders", "relative_path": "models/sales/staging/orders.sql", '
             '"query_sql": "select 1 as one", "config": ' + config_text + '}')
    request = '{"config": {"select": ["QVRTR401"]}, "models": [' + model + ']}'
    return evaluate(request)["faults"]


def test_enforced_contract_against_json_values_of_every_kind():
    passing = ['{"contract": "enforced"}', '{"contract": "\\u0065nforced"}',
               '{"contract": 1, "contract": "enforced"}', '{"materialized": "view", "contract": "enforced"}']
    failing = ['{}', '{"contract": null}', '{"contract": "Enforced"}', '{"contract": "enforced "}',
               '{"contract": ""}', '{"contract": true}', '{"contract": false}', '{"contract": 1}',
               '{"contract": 1.0}', '{"contract": []}', '{"contract": ["enforced"]}',
               '{"contract": {"enforced": true}}', '{"contract": "enforced", "contract": null}',
               '{"Contract": "enforced"}', '{"contract": "enforced\\u0000"}']
    for text in passing:
        assert contract_faults(text) == [], text
    for text in failing:
        assert contract_faults(text) == [fault("QVRTR401", "models/sales/staging/orders.sql")], text


def test_names_with_non_ascii_and_control_characters_are_quoted():
    models = [named("ventes__stg__é\u0007", "models/ventes/staging/x.sql"),
              named("ventes__intégré__x", "models/ventes/intermediate/y.sql"),
              named("a____b", "models/z.sql")]
    result = run(models, select=["QVRTR001"])
    assert result["faults"] == [
        fault("QVRTR001", "models/ventes/intermediate/y.sql",
              'model "ventes__intégré__x" uses unsupported intermediate layer "intégré"'),
        fault("QVRTR001", "models/ventes/staging/x.sql",
              'model "ventes__stg__é\\u{7}" does not follow <domain>__<layer>__<entity>[__<source>]'),
        fault("QVRTR001", "models/z.sql", 'model "a____b" does not follow <domain>__<layer>__<entity>[__<source>]'),
    ]
    # The JSON text carries the non-ASCII characters unescaped.
    request = {"config": {"select": ["QVRTR001"]}, "models": models[1:2]}
    assert 'layer \\"intégré\\"' in native.evaluate_json(json.dumps(request))


def test_parse_failures_in_their_order():
    def failure(sql):
        return evaluate_error({"config": {"select": ["QVRTR401"]},
                               "models": [named("sales__stg__orders", "models/o.sql", sql)]})
    assert failure("") == "could not parse models/o.sql for vesk: expected one statement"
    assert failure("/* only */ -- comments") == "could not parse models/o.sql for vesk: expected one statement"
    assert failure("insert into t values (1); select 1") == \
        "could not parse models/o.sql for vesk: expected one statement"
    assert failure("select 1; select (").startswith("could not parse models/o.sql for vesk: sql parser error: ")
    assert failure("update t set a = 1") == "could not parse models/o.sql for vesk: expected a query"
    deep = "select " + "(" * 60 + "1" + ")" * 60
    assert failure(deep) == "could not parse models/o.sql for vesk: sql parser error: recursion limit exceeded"
    # A trailing separator is no second statement.
    assert run([named("sales__stg__orders", "models/o.sql", "select 1 as one;")], select=["QVRTR401"])["faults"] == []


def test_passthrough_models_skip_the_coverage_minimums():
    sql = "with s as (select * from __ref('a')) select * from s"
    one = [ref("ref", "sales__stg__a")]
    cases = [
        (sql, one, False),
        (sql + ";", one, False),
        ("with s as (select * from __REF('a')) select s.id, name as label from s order by 1 limit 5", one, False),
        (sql, one + [ref("ref", "sales__stg__b")], True),
        (sql, [], True),
        (sql.replace("from s", "from S"), one, True),
        (sql + " where x = 1", one, True),
        (sql + " -- was __ref('b')", one, True),
        ("with s as (select * from __ref ('a')) select * from s", one, True),
        ('with "s" as (select * from __ref(\'a\')) select * from "s"', one, True),
    ]
    for text, references, checked in cases:
        models = [named("sales__stg__x", "models/x.sql", text, references=references)]
        faults = run(models, select=["QVRTX001", "QVRTX002"])["faults"]
        assert [f["code"] for f in faults] == (["QVRTX001", "QVRTX002"] if checked else []), text
