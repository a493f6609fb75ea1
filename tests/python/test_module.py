"""The module's surface: import, attributes, argument binding and errors."""
import importlib
import json
import subprocess
import sys

import pytest

import _vesk_native as native
from conftest import custom_rule

FUNCTIONS = ["evaluate_json", "load_config_json", "catalogue_json", "selected_codes_json", "render_owned_skill",
             "skill_freshness"]


def test_module_attributes_and_repeated_import():
    assert native.__doc__ == ""
    assert native.__all__ == FUNCTIONS + ["API_VERSION"]
    assert native.API_VERSION == 1 and type(native.API_VERSION) is int
    again = importlib.import_module("_vesk_native")
    assert again is native
    # A fresh import after the module left sys.modules hands back the same object.
    del sys.modules["_vesk_native"]
    try:
        reimported = importlib.import_module("_vesk_native")
        assert reimported is native
    finally:
        sys.modules["_vesk_native"] = native


@pytest.mark.parametrize("name, signature", [
    ("evaluate_json", "(request_json)"),
    ("load_config_json", "(project_dir)"),
    ("catalogue_json", "()"),
    ("selected_codes_json", "(request_json)"),
    ("render_owned_skill", "(content, input_fingerprint)"),
    ("skill_freshness", "(content, input_fingerprint)"),
])
def test_text_signatures(name, signature):
    function = getattr(native, name)
    assert function.__text_signature__ == signature
    assert function.__doc__ is None
    assert function.__name__ == name
    assert function.__module__ == "_vesk_native"


@pytest.mark.parametrize("call, words", [
    (lambda: native.evaluate_json(), "request_json"),
    (lambda: native.evaluate_json(1), "request_json"),
    (lambda: native.evaluate_json(b"{}"), "request_json"),
    (lambda: native.evaluate_json(None), "request_json"),
    (lambda: native.evaluate_json("{}", "{}"), "positional"),
    (lambda: native.evaluate_json(request="{}"), "request"),
    (lambda: native.evaluate_json("{}", request_json="{}"), "request_json"),
    (lambda: native.load_config_json(), "project_dir"),
    (lambda: native.catalogue_json(1), "catalogue_json"),
    (lambda: native.selected_codes_json(request_json=3), "request_json"),
    (lambda: native.skill_freshness(None), "input_fingerprint"),
    (lambda: native.skill_freshness("x", None), "input_fingerprint"),
    (lambda: native.skill_freshness(content=None), "input_fingerprint"),
    (lambda: native.render_owned_skill(None, "fp"), "content"),
    (lambda: native.render_owned_skill(1, 2), "content"),  # the first bad argument is reported
    (lambda: native.render_owned_skill("x", "fp", "extra"), "positional"),
])
def test_binding_errors_are_type_errors(call, words):
    with pytest.raises(TypeError) as raised:
        call()
    assert words in str(raised.value)


def test_keyword_and_positional_forms_agree():
    assert native.evaluate_json(request_json="{}") == native.evaluate_json("{}")
    assert (native.skill_freshness(input_fingerprint="fp", content=None)
            == native.skill_freshness(None, "fp") == "missing")


def test_unencodable_text_raises_the_interpreters_error():
    with pytest.raises(UnicodeEncodeError):
        native.evaluate_json("\ud800")
    with pytest.raises(UnicodeEncodeError):
        native.skill_freshness("ok", "\udfff")


def test_core_messages_become_value_errors():
    with pytest.raises(ValueError) as raised:
        native.evaluate_json('{"version":2,"config":{"select":["not a selector"]}}')
    assert raised.value.args == ("unsupported vesk native API version 2; expected 1",)
    with pytest.raises(ValueError) as raised:
        native.selected_codes_json('{"version":1,"config":{}}')
    assert raised.value.args == ("invalid vesk policy request: missing field `custom_rules` at line 1 column 25",)


def test_messages_keep_nul_characters(tmp_path):
    # A NUL the engine's message holds (a custom host's standard error, repeated as it
    # is) reaches Python whole.
    request = {"project_dir": str(tmp_path), "config": {"select": ["XQVRT"], "cache": {"enabled": False}},
               "custom_rules": [custom_rule("XQVRTA001")],
               "custom_host": {"program": "/bin/sh", "arguments": ["-c", "cat >/dev/null; printf 'a\\000b' >&2; exit 3"],
                               "timeout_millis": 60000, "runtime_version": "host-1", "payload": {}}}
    with pytest.raises(ValueError) as raised:
        native.evaluate_json(json.dumps(request))
    assert raised.value.args == ("invalid vesk lifecycle: custom host failed: a\0b",)


def test_skill_functions():
    document = native.render_owned_skill("# Skill\n\nUse vesk.\n", "inputs-1")
    assert document.startswith("# Skill\n\nUse vesk.\n<!-- harvo-policy-skill-owner: {")
    assert '"owner":"velmoric"' in document and '"identity":"velmoric-vesk"' in document
    assert native.skill_freshness(document, "inputs-1") == "fresh"
    assert native.skill_freshness(document, "inputs-2") == "stale"
    assert native.skill_freshness(document.replace("Use", "Avoid"), "inputs-1") == "divergent"
    assert native.skill_freshness("no marker here\n", "inputs-1") == "malformed"
    assert native.skill_freshness(None, "") == "missing"
    # The library's message reaches Python unprefixed.
    with pytest.raises(ValueError) as raised:
        native.render_owned_skill("text", "  ")
    assert raised.value.args == ("skill owner, identity, and input fingerprint must be non-empty",)
    with pytest.raises(ValueError) as raised:
        native.render_owned_skill(document, "inputs-1")
    assert raised.value.args == ("generated skill content already contains an ownership marker",)


def test_catalogue_json():
    document = json.loads(native.catalogue_json())
    assert document["version"] == 1
    rules = document["rules"]
    assert len(rules) == 44
    codes = [rule["code"] for rule in rules]
    assert codes == sorted(codes) and codes[0] == "QVRTH001" and codes[-1] == "QVRTX201"
    assert sum(rule["project_wide"] for rule in rules) == 17
    assert all(rule["enabled_by_default"] and not rule["custom"] for rule in rules)
    assert {rule["implementation_fingerprint"] for rule in rules} == {"0.75.1"}
    assert [rule["code"] for rule in rules if rule["guidance"] is not None] == ["QVRTX002"]
    assert len(rules[-2]["remediation"]) == 633
    # Custom rules of a request never reach the catalogue document.
    native.selected_codes_json(json.dumps({"version": 1, "config": {"select": ["X"]}, "custom_rules": [
        {"code": "XQVRTA001", "family": "f", "slug": "s", "message": "m", "remediation": "r",
         "implementation_fingerprint": "i", "enabled_by_default": True}]}))
    assert json.loads(native.catalogue_json()) == document


def test_load_config_json(tmp_path):
    (tmp_path / "velmoric_project.toml").write_text('[vesk]\nselect = ["QVRTS"]\n', encoding="utf-8")
    config = json.loads(native.load_config_json(str(tmp_path)))
    assert config["select"] == ["QVRTS"]
    assert config["cache"] == {"enabled": True, "require_cacheable": False}
    assert list(config)[0] == "select" and len(config) == 18
    with pytest.raises(ValueError) as raised:
        native.load_config_json(str(tmp_path / "missing"))
    assert raised.value.args[0].startswith(f"could not load vesk config from {tmp_path / 'missing'}/velmoric_project.toml: ")


SUBINTERPRETER_CODE = """
try:
    import _vesk_native
    outcome = "imported"
except ImportError as error:
    outcome = "ImportError: " + str(error)
with open(OUT, "w") as f:
    f.write(outcome)
"""

PARENT_SCRIPT = """
import json, os, sys, tempfile
import _testcapi, _vesk_native
out = os.path.join(tempfile.mkdtemp(), "outcome")
_testcapi.run_in_subinterp("OUT = %r\\n" % out + sys.argv[1])
print(open(out).read())
print(json.loads(_vesk_native.catalogue_json())["version"])
"""


def test_second_interpreter_cannot_import():
    pytest.importorskip("_testcapi")
    done = subprocess.run([sys.executable, "-c", PARENT_SCRIPT, SUBINTERPRETER_CODE], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    outcome, version = done.stdout.strip().splitlines()
    assert outcome.startswith("ImportError: ") and "subinterpreter" in outcome
    # The first interpreter keeps a working module.
    assert version == "1"
