"""Gathers the facts of a velmoric project into a vesk evaluation request.

Standard library only. It reads any project laid out like the example beside it:
- the configuration: the vesk table of velmoric_project.toml, through load_config_json;
- models: the .sql files under models/, named by their file names, each with the
  __ref('...') and __source('...', '...') calls of its SQL as its references; their
  columns, materialization (a view when not given), output contract and audits come
  from the model's table in models/schema.toml, when there is one;
- SQL unit tests: the .sql files under tests/unit/, one TEST block each, targeting the
  models their __expected__<model> names name;
- custom rules: the [[rules]] tables of checks/rules.toml, judged by the custom host
  checks/host.py under the file's runtime_version; without checks/rules.toml, none.

    python examples/gather.py [PROJECT_DIR] > request.json

PROJECT_DIR defaults to the example project beside this file, wherever it is run from.
"""
import json
import pathlib
import re
import sys
import tomllib

REFERENCE = re.compile(r"__(ref|source)\(\s*'([^']*)'(?:\s*,\s*'([^']*)')?\s*\)")
TEST_NAME = re.compile(r'TEST\(\s*name\s+"([^"]*)"\s*\)')
EXPECTED_MODEL = re.compile(r"__expected__(\w+)")



def references(sql):
    found = []
    for kind, first, second in REFERENCE.findall(sql):
        found.append({"ref_kind": kind, "ref_name": f"{first}.{second}" if second else first})
    return found


def gather_sql_tests(root):
    tests = []
    for path in sorted((root / "tests" / "unit").rglob("*.sql")):
        text = path.read_text(encoding="utf-8")
        header = TEST_NAME.search(text)
        targets = sorted(set(EXPECTED_MODEL.findall(text)))
        tests.append({
            "source_path": path.relative_to(root).as_posix(),
            "ownership_root": "tests/unit",
            "block_index": 0,
            "name": header.group(1) if header else path.stem,
            "explicit_name": header.group(1) if header else None,
            "mode": "model",
            "expected_model_names": targets,
            "assertion_names": [],
            "assertion_target_model_names": [],
            "target_model_names": targets,
            "tested_resources": [],
        })
    return tests


def read_toml(path):
    """A TOML file's tables, or none when there is no such file."""
    return tomllib.loads(path.read_text(encoding="utf-8")) if path.is_file() else {}


def gather_models(root, tests):
    schema = read_toml(root / "models" / "schema.toml")
    models = []
    for path in sorted((root / "models").rglob("*.sql")):
        sql = path.read_text(encoding="utf-8")
        name = path.stem
        declared = schema.get(name, {})
        config = {"materialized": declared.get("materialized", "view")}
        if "contract" in declared:
            config["contract"] = declared["contract"]
        models.append({
            "name": name,
            "relative_path": path.relative_to(root).as_posix(),
            "query_sql": sql,
            "authored_sql": sql,
            "config": config,
            "references": references(sql),
            "columns": declared.get("columns", []),
            "declared_audit_count": len(declared.get("audits", [])),
            "targeting_test_count": sum(name in test["target_model_names"] for test in tests),
        })
    return models


def gather_custom_rules(root):
    """The custom rules checks/rules.toml declares and the host that judges them, or no
    rules and no host without that file."""
    declared = root / "checks" / "rules.toml"
    checks = read_toml(declared)
    if not checks:
        return [], None
    if "runtime_version" not in checks:
        raise ValueError(f"{declared} gives no runtime_version for the custom host")
    host = {
        "program": sys.executable,
        "arguments": [str(root / "checks" / "host.py")],
        "timeout_millis": 10000,
        "runtime_version": checks["runtime_version"],
        "payload": {"project_dir": str(root)},
    }
    return checks.get("rules", []), host


def gather(project_dir, native):
    """The evaluation request of the project, as a dict ready for json.dumps."""
    root = pathlib.Path(project_dir).resolve()
    tests = gather_sql_tests(root)
    custom_rules, custom_host = gather_custom_rules(root)
    return {
        "version": 1,
        "project_dir": str(root),
        "config": json.loads(native.load_config_json(str(root))),
        "models": gather_models(root, tests),
        "sql_tests": tests,
        "custom_rules": custom_rules,
        "custom_host": custom_host,
    }


if __name__ == "__main__":
    import argparse

    import _vesk_native

    parser = argparse.ArgumentParser(prog="gather.py", description="Write a project's vesk evaluation request.")
    parser.add_argument("project", nargs="?", metavar="PROJECT_DIR",
                        default=str(pathlib.Path(__file__).resolve().parent / "shop"),
                        help="the project folder (default: the example project beside this script)")
    json.dump(gather(parser.parse_args().project, _vesk_native), sys.stdout, indent=2)
    print()
