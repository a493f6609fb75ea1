"""The type stub shipped beside the module describes the module's surface exactly."""
import ast
import inspect
import pathlib

import _vesk_native as native

STUB = pathlib.Path(native.__file__).with_name("_vesk_native.pyi")


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"))


def test_stub_and_marker_ship_beside_the_module():
    assert STUB.is_file()
    assert STUB.with_name("py.typed").is_file()


def test_stub_lists_every_function_with_its_argument_names():
    functions = {node.name: [argument.arg for argument in node.args.args]
                 for node in stub_tree().body if isinstance(node, ast.FunctionDef)}
    exported = [name for name in native.__all__ if callable(getattr(native, name))]
    assert sorted(functions) == sorted(exported)
    for name, arguments in functions.items():
        assert arguments == list(inspect.signature(getattr(native, name)).parameters), name


def test_stub_declares_the_api_version():
    declared = {node.target.id for node in stub_tree().body
                if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name)}
    assert "API_VERSION" in declared
    assert set(native.__all__) - {"API_VERSION"} <= {node.name for node in stub_tree().body
                                                     if isinstance(node, ast.FunctionDef)}
