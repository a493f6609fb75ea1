"""The pages in docs/ against the engine: the configuration keys and defaults against
load_config_json, the request's records against the reader's own lists of keys, the
custom host's example end to end, and the rule catalogue against catalogue_json()."""
import copy
import json
import re
import sys
import tomllib

import pytest

import _vesk_native as native
import rules_page
from conftest import DOCS

ROOT = DOCS.parent


def sections(page):
    """Each '#'-heading of a page with the text below it, up to the next heading."""
    text = (DOCS / page).read_text(encoding="utf-8")
    parts = re.split(r"^(#+ .*)$", text, flags=re.M)
    return {parts[i].lstrip("#").strip(): parts[i + 1] for i in range(1, len(parts), 2)}


def tables(text):
    """The tables of a text, each a list of rows (lists of cells), without header rows."""
    found, current = [], []
    for line in text.splitlines() + [""]:
        if line.startswith("|"):
            current.append([cell.strip() for cell in line.strip().strip("|").split(" | ")])
        elif current:
            found.append(current[2:])
            current = []
    return found


def keys(rows):
    return [re.fullmatch(r"`([^`]+)`", row[0]).group(1) for row in rows]


def expected_keys(request, reader=native.evaluate_json):
    """The keys a record has, in order, from the reader's message for an unknown key."""
    with pytest.raises(ValueError) as raised:
        reader(json.dumps(request))
    expectation = re.search(r"unknown field `zz`, expected (.*) at line", str(raised.value)).group(1)
    return re.findall(r"`([^`]+)`", expectation)


# ---- configuration.md ------------------------------------------------------------------

def default_config(tmp_path):
    (tmp_path / "velmoric_project.toml").write_text('[project]\nname = "p"\n')
    return json.loads(native.load_config_json(str(tmp_path)))


def test_the_opening_example_loads_and_evaluates(tmp_path):
    # Every selector of the example must match a built-in rule: a project that declares
    # no custom rule copies it as it stands.
    page = (DOCS / "configuration.md").read_text(encoding="utf-8")
    example = re.search(r"```toml\n(.*?)```", page, flags=re.S).group(1)
    (tmp_path / "velmoric_project.toml").write_text(example)
    config = json.loads(native.load_config_json(str(tmp_path)))
    request = {"version": 1, "project_dir": str(tmp_path), "project_fingerprint": "p", "config": config,
               "models": [], "custom_rules": []}
    assert json.loads(native.evaluate_json(json.dumps(request)))["faults"] == []


def test_the_vesk_table_lists_every_key_with_its_default(tmp_path):
    [rows] = tables(sections("configuration.md")["The `vesk` table"])
    defaults = default_config(tmp_path)
    assert keys(rows) == list(defaults)
    for row in rows:
        key, default = keys([row])[0], re.fullmatch(r"`(.*)`", row[2]).group(1)
        assert tomllib.loads(f"value = {default}")["value"] == defaults[key], key


def test_the_thresholds_are_the_ones_the_configuration_accepts(tmp_path):
    [rows] = tables(sections("configuration.md")["`thresholds`"])
    names = keys(rows)
    assert len(names) == len(set(names)) == 10
    lines = "\n".join(f"{name} = 3" for name in names)
    (tmp_path / "velmoric_project.toml").write_text(f"[vesk.thresholds]\n{lines}\n")
    assert json.loads(native.load_config_json(str(tmp_path)))["thresholds"] == {name: 3 for name in names}
    (tmp_path / "velmoric_project.toml").write_text("[vesk.thresholds]\nmin_rows = 3\n")
    with pytest.raises(ValueError, match="unknown vesk thresholds: min_rows"):
        native.load_config_json(str(tmp_path))


@pytest.mark.parametrize("section, probe", [
    ("`threshold_overrides`", {"threshold_overrides": [{"zz": 1}]}),
    ("`rule_exceptions`", {"rule_exceptions": [{"zz": 1}]}),
    ("`rule_ignores`", {"rule_ignores": [{"zz": 1}]}),
    ("`select_star_allow`", {"select_star_allow": [{"zz": 1}]}),
    ("`sql_tests`", {"sql_tests": {"zz": 1}}),
    ("`layout`", {"layout": {"zz": 1}}),
    ("`cache`", {"cache": {"zz": 1}}),
])
def test_each_table_of_the_vesk_table_lists_its_keys(section, probe):
    [rows] = tables(sections("configuration.md")[section])
    assert keys(rows) == expected_keys({"config": probe})


def test_the_defaults_of_the_inner_tables(tmp_path):
    defaults = default_config(tmp_path)
    page = sections("configuration.md")
    for section in ("`sql_tests`", "`layout`"):
        [rows] = tables(page[section])
        for row in rows:
            value = re.fullmatch(r"`(.*)`", row[2]).group(1)
            assert tomllib.loads(f"value = {value}")["value"] == defaults[section.strip("`")][keys([row])[0]]
    [rows] = tables(page["`cache`"])
    assert {key: tomllib.loads(f"value = {row[2].strip('`')}")["value"]
            for key, row in zip(keys(rows), rows)} == defaults["cache"]


def test_a_rule_exception_suppresses_its_fault_and_fails_the_evaluation_once_stale(tmp_path):
    page = sections("configuration.md")["`rule_exceptions`"]
    exception = re.search(r"```toml\n(.*?)```", page, re.S).group(1)
    stale = " ".join(re.search(r'"(stale vesk exception .*?)"', page, re.S).group(1).split())
    entry = tomllib.loads(exception)["vesk"]["rule_exceptions"][0]
    (tmp_path / "velmoric_project.toml").write_text('[vesk]\nselect = ["QVRTR401", "QVRTN"]\n' + exception)
    (tmp_path / entry["path"]).parent.mkdir(parents=True)
    (tmp_path / entry["path"]).write_text("select 1 as one\n")
    config = json.loads(native.load_config_json(str(tmp_path)))
    model = {"name": "legacy__mart__orders", "relative_path": entry["path"], "query_sql": "select 1 as one",
             "config": {"materialized": "table"}}
    request = {"project_dir": str(tmp_path), "config": config, "models": [model]}
    assert json.loads(native.evaluate_json(json.dumps(request)))["faults"] == []
    # The contract is written: the exception suppresses nothing, and the evaluation fails.
    model["config"]["contract"] = "enforced"
    with pytest.raises(ValueError) as raised:
        native.evaluate_json(json.dumps(request))
    assert raised.value.args == (stale.format(**entry),)
    # An exception for a rule that is not selected is never stale.
    config["select"] = ["QVRTN"]
    assert json.loads(native.evaluate_json(json.dumps(request)))["faults"] == []


# ---- request.md ------------------------------------------------------------------------

RECORDS = {
    "request": {"zz": 1},
    "model": {"models": [{"zz": 1}]},
    "reference": {"models": [{"references": [{"zz": 1}]}]},
    "column": {"models": [{"columns": [{"zz": 1}]}]},
    "declaration": {"public_enums": [{"zz": 1}]},
    "sql test": {"sql_tests": [{"zz": 1}]},
    "scenario": {"sql_scenarios": [{"zz": 1}]},
    "scope index": {"scope_index": {"zz": 1}},
    "custom rule": {"custom_rules": [{"zz": 1}]},
}


def test_every_record_of_the_request_is_listed_key_by_key():
    listed = [keys(rows) for rows in tables((DOCS / "request.md").read_text(encoding="utf-8"))]
    for record, probe in RECORDS.items():
        # A column's `type` is also read as `data_type`, which the page says in words.
        assert [key for key in expected_keys(probe) if key != "data_type"] in listed, record
    assert "`data_type` is accepted as another name for `type`" in (DOCS / "request.md").read_text()


def test_the_result_and_the_example_request(tmp_path):
    page = sections("request.md")
    example = re.search(r"```json\n(.*?)```", page["The evaluation request and its facts"], re.S).group(1)
    request = json.loads(example.replace("/home/me/shop", str(tmp_path)))
    result = json.loads(native.evaluate_json(json.dumps(request)))
    [rows] = tables(page["The result"])
    assert keys(rows) == list(result)
    assert result["evaluated_models"] == 1 and result["faults"] == []


def test_only_the_decision_rules_read_the_authored_sql():
    """Each rule page example again with the authored SQL left out: only QVRTH001 and
    QVRTH002 answer otherwise."""
    changed = set()
    for code, (_, fires, passes) in rules_page.RULES.items():
        for case in (fires, passes):
            request = rules_page.request_of(code, case, sys.executable)
            as_written = native.evaluate_json(json.dumps(request))
            for model in request["models"]:
                del model["authored_sql"]
            if native.evaluate_json(json.dumps(request)) != as_written:
                changed.add(code)
    assert changed == {"QVRTH001", "QVRTH002"}


# The scope index: its example, and each record's table by the record's place in the
# index (`usages`, `metadata.enum`, ...).
SCOPE_PAGE = sections("request.md")["The scope index"]
SCOPE_EXAMPLE = json.loads(re.search(r"```json\n(.*?)```", SCOPE_PAGE, re.S).group(1))
SCOPE_RECORDS = {place: tables(table)[0]
                 for place, table in re.findall(r"\(`([a-z_.]+)`\):\n\n((?:\|.*\n)+)", SCOPE_PAGE)}


def scope_request(place, record):
    """The page's example index with `record` as the first (or only) record at `place`."""
    index = copy.deepcopy(SCOPE_EXAMPLE)
    if place == "metadata":
        index["declarations"][0]["metadata"] = record
    elif place.startswith("metadata."):
        index["declarations"][0]["metadata"] = {place.split(".")[1]: record}
    else:
        index[place][0] = record
    return {"scope_index": index}


def scope_elements(place):
    """The example's records at `place`."""
    if place.startswith("metadata"):
        found = [declaration["metadata"] for declaration in SCOPE_EXAMPLE["declarations"]]
        for part in place.split(".")[1:]:
            found = [metadata[part] for metadata in found if metadata.get(part)]
        return found
    return SCOPE_EXAMPLE[place]


def words(cell):
    """The words a type cell lists (`"a"`, `"b"` or `"c"`; `"S001"` to `"S024"`), or none."""
    listed = re.findall(r'`"([^"]+)"`', cell)
    if " to " in cell:
        first, last = (int(word[1:]) for word in listed)
        listed = [f"S{number:03}" for number in range(first, last + 1)]
    return listed


def test_the_scope_index_example_is_accepted_and_uses_every_documented_key():
    assert set(SCOPE_RECORDS) == {"ownership_roots", "resources", "declarations", "metadata", "metadata.macro",
                                  "metadata.enum", "metadata.constant", "usages", "grants", "visibility",
                                  "inaccessible", "diagnostics"}
    rules = ["QVRTH301", "QVRTH302", "QVRTH303", "QVRTH304", "QVRTH305", "QVRTT003"]
    request = {"config": {"select": rules, "cache": {"enabled": False}}, "scope_index": SCOPE_EXAMPLE}
    assert json.loads(native.evaluate_json(json.dumps(request)))["faults"] == []
    for place, rows in SCOPE_RECORDS.items():
        assert keys(rows) == expected_keys(scope_request(place, {"zz": 1})), place
        used = {key for element in scope_elements(place) for key in element}
        assert used == set(keys(rows)), place
        # A key marked not required may be left out; a required one may not.
        for row in rows:
            trimmed = {key: value for key, value in scope_elements(place)[0].items() if key != keys([row])[0]}
            if row[2] == "no":
                native.evaluate_json(json.dumps(scope_request(place, trimmed)))
            else:
                with pytest.raises(ValueError, match=f"missing field `{keys([row])[0]}`"):
                    native.evaluate_json(json.dumps(scope_request(place, trimmed)))


def test_the_scope_index_words_are_the_ones_the_reader_knows():
    listed = [(place, row) for place, rows in SCOPE_RECORDS.items() for row in rows if words(row[1])]
    assert {(place, keys([row])[0]) for place, row in listed} == {
        ("ownership_roots", "resource_kind"), ("resources", "kind"), ("resources", "ownership_root_kind"),
        ("declarations", "kind"), ("declarations", "scope"), ("usages", "kind"), ("grants", "kind"),
        ("visibility", "reason"), ("inaccessible", "reason"), ("diagnostics", "code"), ("diagnostics", "severity")}
    for place, row in listed:
        key = keys([row])[0]
        for word in words(row[1]):
            native.evaluate_json(json.dumps(scope_request(place, {**SCOPE_EXAMPLE[place][0], key: word})))
        # A word of the page's style that is not in its list ("models" beside "model").
        with pytest.raises(ValueError) as raised:
            native.evaluate_json(json.dumps(scope_request(place, {**SCOPE_EXAMPLE[place][0], key: "models"})))
        expectation = re.search(r"unknown variant `models`, expected (.*) at line", str(raised.value)).group(1)
        assert re.findall(r"`([^`]+)`", expectation) == words(row[1]), (place, key)


# ---- custom-host.md --------------------------------------------------------------------

def test_the_custom_host_page_runs_as_written(tmp_path):
    page = sections("custom-host.md")
    [host_rows] = tables(page["Starting it"])
    assert keys(host_rows) == expected_keys({"custom_host": {"zz": 1}})
    host = re.search(r"```python\n(.*?)```", page["A minimal host"], re.S).group(1)
    request_text = re.findall(r"```json\n(.*?)```", page["A minimal host"], re.S)[-1]
    (tmp_path / "checks").mkdir()
    (tmp_path / "checks" / "host.py").write_text(host, encoding="utf-8")
    (tmp_path / "models").mkdir()
    long_line = "select 1 as one" + " " * 110 + "-- and a long comment"
    (tmp_path / "models" / "wide.sql").write_text(f"-- short\n{long_line}\n", encoding="utf-8")
    request = json.loads(request_text.replace("/home/me/shop", str(tmp_path)))
    request["custom_host"]["program"] = sys.executable
    result = json.loads(native.evaluate_json(json.dumps(request)))
    assert [(f["code"], f["path"], f["line"], f["column"]) for f in result["faults"]] == [
        ("XQVRTA002", "models/wide.sql", 2, 121)]
    # The request line the page shows is what the host gets, keys sorted, compact.
    shown = re.search(r"```json\n(.*?)```", page["The exchange"], re.S).group(1).strip()
    assert shown == json.dumps(json.loads(shown), sort_keys=True, separators=(",", ":"))


# ---- skills.md ------------------------------------------------------------------------

def test_the_skill_page_example_runs_and_its_states_are_the_module_s():
    page = sections("skills.md")["Skill documents"]
    exec(re.search(r"```python\n(.*?)```", page, re.S).group(1), {})
    [rows] = tables(page)
    assert sorted(keys(rows)) == sorted(["fresh", "missing", "unowned", "stale", "divergent", "malformed"])


# ---- rules.md --------------------------------------------------------------------------

CATALOGUE = json.loads(native.catalogue_json())


def test_the_rule_page_is_what_its_script_writes_from_the_catalogue():
    assert sorted(rules_page.RULES) == [rule["code"] for rule in CATALOGUE["rules"]]
    assert (DOCS / "rules.md").read_text(encoding="utf-8") == rules_page.render(CATALOGUE), (
        "docs/rules.md is stale: python docs/rules_page.py > docs/rules.md")


@pytest.mark.parametrize("code", sorted(rules_page.RULES))
def test_each_rule_fires_on_its_example_and_not_on_its_counterexample(code):
    _, fires, passes = rules_page.RULES[code]
    for case, expected in ((fires, True), (passes, False)):
        result = json.loads(native.evaluate_json(json.dumps(rules_page.request_of(code, case, sys.executable))))
        assert any(fault["code"] == code for fault in result["faults"]) == expected, (code, result["faults"])


def test_the_readme_links_every_page():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    for page in ("configuration.md", "request.md", "custom-host.md", "rules.md", "skills.md"):
        assert f"(docs/{page})" in readme, page
