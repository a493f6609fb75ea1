"""The type stub ships as the stub-only package `_vesk_native-stubs`, describes the module's
surface exactly, and is what type checkers and editors find for the installed module."""
import ast
import inspect
import pathlib
import subprocess
import sys
import textwrap

import jedi
import pytest

import _vesk_native as native

SITE = pathlib.Path(native.__file__).parent
STUB = SITE / "_vesk_native-stubs" / "__init__.pyi"


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"))


def stub_functions():
    return {node.name: node for node in stub_tree().body if isinstance(node, ast.FunctionDef)}


def test_stub_ships_as_a_stub_only_package_and_nothing_beside_the_module():
    assert STUB.is_file()
    # A marker or a stub beside a one-file module is found by no type checker, and a
    # top-level py.typed belongs to no package.
    assert not (SITE / "_vesk_native.pyi").exists()
    assert not (SITE / "py.typed").exists()


def test_stub_lists_every_function_with_its_argument_names_and_a_docstring():
    functions = stub_functions()
    exported = [name for name in native.__all__ if callable(getattr(native, name))]
    assert sorted(functions) == sorted(exported)
    for name, node in functions.items():
        assert [argument.arg for argument in node.args.args] == list(
            inspect.signature(getattr(native, name)).parameters), name
        doc = ast.get_docstring(node)
        assert doc and "\n\n" not in doc, name
    # The module's own functions carry their text signatures only; the stub has their docstrings.
    assert native.__doc__ == ""
    assert all(getattr(native, name).__doc__ is None for name in exported)


def test_stub_declares_the_api_version_and_all_the_module_exports():
    declared = {node.target.id for node in stub_tree().body
                if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name)}
    assert "API_VERSION" in declared
    assert set(native.__all__) - {"API_VERSION"} <= set(stub_functions())
    [listed] = [ast.literal_eval(node.value) for node in stub_tree().body if isinstance(node, ast.Assign)
                and [target.id for target in node.targets if isinstance(target, ast.Name)] == ["__all__"]]
    assert listed == native.__all__


def test_stubtest_finds_the_stub_true_to_the_module(tmp_path):
    run = subprocess.run([sys.executable, "-m", "mypy.stubtest", "_vesk_native"], cwd=tmp_path,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr


CALLER = textwrap.dedent('''
    import json
    import _vesk_native

    def selected(config: dict[str, object]) -> list[str]:
        request = {"version": 1, "config": config, "custom_rules": []}
        codes = json.loads(_vesk_native.selected_codes_json(json.dumps(request)))
        assert isinstance(codes, list)
        return [str(code) for code in codes]

    state: str = _vesk_native.skill_freshness(None, "f")
    version: int = _vesk_native.API_VERSION
    reveal_type(_vesk_native.evaluate_json)
    reveal_type(_vesk_native.skill_freshness)
''')


def mypy(tmp_path, source):
    (tmp_path / "caller.py").write_text(source, encoding="utf-8")
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
         "caller.py"], cwd=tmp_path, capture_output=True, text=True)


def notes(run):
    """mypy's notes (revealed types); it writes builtins' names qualified or not, depending
    on its version."""
    return [line.split(": note: ", 1)[1].replace("builtins.", "")
            for line in run.stdout.splitlines() if ": note: " in line]


def test_a_star_import_gives_every_name_with_its_type(tmp_path):
    run = mypy(tmp_path, "from _vesk_native import *\n"
               "version: int = API_VERSION\n"
               "reveal_type(evaluate_json)\n"
               "names = [load_config_json, catalogue_json, selected_codes_json, render_owned_skill, skill_freshness]\n")
    assert notes(run) == ['Revealed type is "def (request_json: str) -> str"'], run.stdout
    assert run.returncode == 0, run.stdout


def test_mypy_checks_a_caller_against_the_installed_stub(tmp_path):
    run = mypy(tmp_path, CALLER)
    assert notes(run) == ['Revealed type is "def (request_json: str) -> str"',
                     'Revealed type is "def (content: str | None, input_fingerprint: str) -> str"'], run.stdout
    assert run.returncode == 0, run.stdout


@pytest.mark.parametrize("call, complaint", [
    ("_vesk_native.evaluate_json(b'{}')", 'incompatible type "bytes"; expected "str"'),
    ("_vesk_native.load_config_json()", 'Missing positional argument "project_dir"'),
    ("n: int = _vesk_native.catalogue_json()", 'expression has type "str", variable has type "int"'),
    ("_vesk_native.render_owned_skill(None, 'f')", 'incompatible type "None"; expected "str"'),
])
def test_mypy_refuses_a_wrong_call(tmp_path, call, complaint):
    run = mypy(tmp_path, f"import _vesk_native\n{call}\n")
    assert run.returncode == 1 and complaint in run.stdout, run.stdout


def test_jedi_shows_the_typed_signatures_and_their_docstrings(tmp_path):
    source = "import _vesk_native\n_vesk_native.skill_freshness("
    script = jedi.Script(source, path=str(tmp_path / "caller.py"),
                         project=jedi.Project(tmp_path, environment_path=sys.executable))
    signatures = script.get_signatures(2, len("_vesk_native.skill_freshness("))
    assert [signature.to_string() for signature in signatures] == [
        "skill_freshness(content: str | None, input_fingerprint: str) -> str"]
    [definition] = script.infer(2, len("_vesk_native.skill_"))
    assert "Tells whether a skill document is still what the generator made." in definition.docstring()
