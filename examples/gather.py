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

Every file it reads must be UTF-8 text, and each value it copies into the request is
checked against what the request takes, so that a mistake is reported with the file
(and the table and key) where it stands, never as a place in the request's text. A
mistake raises ValueError with that message.

    python examples/gather.py [PROJECT_DIR] > request.json

PROJECT_DIR defaults to the example project beside this file, wherever it is run from.
It exits 2, with the message on standard error, when the project cannot be gathered.
"""
import json
import os
import pathlib
import re
import signal
import sys
import tomllib
from collections import namedtuple

REFERENCE = re.compile(r"__(ref|source)\(\s*'([^']*)'(?:\s*,\s*'([^']*)')?\s*\)")
TEST_NAME = re.compile(r'TEST\(\s*name\s+"([^"]*)"\s*\)')
EXPECTED_MODEL = re.compile(r"__expected__(\w+)")
BARE_KEY = re.compile(r"[A-Za-z0-9_-]+")


def read_text(path):
    """A file's text; a file that is not UTF-8 is a mistake at the place of its first
    byte that is not."""
    data = path.read_bytes()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        line_start = data.rfind(b"\n", 0, error.start) + 1
        line = data.count(b"\n", 0, error.start) + 1
        column = len(data[line_start:error.start].decode("utf-8")) + 1
        raise ValueError(f"{path}: not UTF-8: byte 0x{data[error.start]:02x} at line {line}, column {column} "
                         f"({error.reason})") from None


def read_toml(path):
    """A TOML file's tables, or none when there is no such file."""
    if not path.is_file():
        return {}
    try:
        return tomllib.loads(read_text(path))
    except tomllib.TOMLDecodeError as error:
        raise ValueError(f"{path}: {error}") from None


# ---- What the request takes ---------------------------------------------------------
# The values gather copies from a project's TOML files, checked as the request reads
# them. A kind is what a value must be, in the words of the message, and its test.
Kind = namedtuple("Kind", "said test")
TEXT = Kind("text", lambda value: isinstance(value, str))
BOOLEAN = Kind("true or false", lambda value: isinstance(value, bool))
ARRAY = Kind("an array", lambda value: isinstance(value, list))


def counts_up_to(bits):
    top = 2 ** bits - 1
    return Kind(f"a whole number from 0 to {top}",
                lambda value: isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= top)


U32, U64 = counts_up_to(32), counts_up_to(64)

# A record: what it is, its keys in the order of its array form, each with its kind
# and whether it must be given, and the keys that are second names of others. A table
# that is no record of the request (closed false) may hold other keys: gather copies
# none of them.
Record = namedtuple("Record", "what fields also closed", defaults=({}, True))
COLUMN = Record("a column", {"name": (TEXT, False), "type": (TEXT, False), "nullable": (BOOLEAN, False),
                             "audit_count": (U32, False)}, also={"data_type": "type"})
CUSTOM_RULE = Record("a custom rule", {
    "code": (TEXT, True), "family": (TEXT, True), "slug": (TEXT, True), "message": (TEXT, True),
    "remediation": (TEXT, True), "enabled_by_default": (BOOLEAN, False), "implementation_fingerprint": (TEXT, True),
    "source": (TEXT, False), "source_line": (U64, False), "source_column": (U64, False), "owner": (TEXT, False),
    "project_wide": (BOOLEAN, False), "check_name": (TEXT, False), "test_case_count": (U32, False)})
# A model's table in models/schema.toml.
MODEL_TABLE = Record("a model's table", {"materialized": (TEXT, False), "contract": (TEXT, False),
                                         "audits": (ARRAY, False), "columns": (ARRAY, False)}, closed=False)
# checks/rules.toml.
RULES_FILE = Record("checks/rules.toml", {"runtime_version": (TEXT, False), "rules": (ARRAY, False)}, closed=False)


def said(value):
    """A TOML value's kind, as a message names it."""
    if isinstance(value, str):
        return "text"
    if isinstance(value, bool):
        return "a boolean"
    if isinstance(value, int):
        return f"the integer {value}"
    if isinstance(value, float):
        return f"the float {value}"
    if isinstance(value, list):
        return "an array"
    if isinstance(value, dict):
        return "a table"
    return "a date or time"


def keys_of(record):
    seconds = {field: key for key, field in record.also.items()}
    return ", ".join(f"`{key}`" + (f" (or `{seconds[key]}`)" if key in seconds else "") for key in record.fields)


def check(value, record, where):
    """`value` as the request takes `record`, or a ValueError naming `where`."""
    if isinstance(value, list) and record.closed:
        # The array form: the values in the order of the keys.
        if len(value) > len(record.fields):
            raise ValueError(f"{where}: {len(value)} values where {record.what} has {len(record.fields)} keys")
        given = {field: (field, item) for field, item in zip(record.fields, value)}
    elif isinstance(value, dict):
        given = {}
        for key, item in value.items():
            field = record.also.get(key, key)
            if field not in record.fields:
                if not record.closed:
                    continue
                raise ValueError(f"{where}: unknown key `{key}`; {record.what} takes {keys_of(record)}")
            if field in given:
                raise ValueError(f"{where}: `{given[field][0]}` and `{key}` both give the `{field}` of {record.what}")
            given[field] = (key, item)
    else:
        raise ValueError(f"{where}: {record.what} must be a table, not {said(value)}")
    for field, (kind, required) in record.fields.items():
        if field not in given:
            if required:
                raise ValueError(f"{where}: {record.what} needs the key `{field}`")
            continue
        key, item = given[field]
        if not kind.test(item):
            raise ValueError(f"{where}: `{key}` must be {kind.said}, not {said(item)}")
    return value


def entry(where, index, value, name_key):
    """The place of an array's entry in a message: its index, and its name when it has one."""
    name = value.get(name_key) if isinstance(value, dict) else None
    return f"{where}[{index}]" + (f" ({name})" if isinstance(name, str) else "")


def table_name(name):
    """A model's table as a TOML header writes it."""
    return f"[{name}]" if BARE_KEY.fullmatch(name) else f"[{json.dumps(name, ensure_ascii=False)}]"


# ---- The facts ------------------------------------------------------------------------

def references(sql):
    found = []
    for kind, first, second in REFERENCE.findall(sql):
        found.append({"ref_kind": kind, "ref_name": f"{first}.{second}" if second else first})
    return found


def gather_sql_tests(root):
    tests = []
    for path in sorted((root / "tests" / "unit").rglob("*.sql")):
        text = read_text(path)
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


def declared_facts(schema_path, schema, name):
    """What models/schema.toml declares for a model, checked as the request takes it."""
    if name not in schema:
        return {}
    if not isinstance(schema[name], dict):
        raise ValueError(f"{schema_path}: `{name}` must be a table, the model's, not {said(schema[name])}")
    where = f"{schema_path}: {table_name(name)}"
    declared = check(schema[name], MODEL_TABLE, where)
    for index, column in enumerate(declared.get("columns", [])):
        check(column, COLUMN, entry(f"{where} columns", index, column, "name"))
    return declared


def gather_models(root, tests):
    schema_path = root / "models" / "schema.toml"
    schema = read_toml(schema_path)
    models = []
    for path in sorted((root / "models").rglob("*.sql")):
        sql = read_text(path)
        name = path.stem
        declared = declared_facts(schema_path, schema, name)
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
    checks = check(read_toml(declared), RULES_FILE, str(declared))
    if not checks:
        return [], None
    if "runtime_version" not in checks:
        raise ValueError(f"{declared} gives no runtime_version for the custom host")
    rules = checks.get("rules", [])
    for index, rule in enumerate(rules):
        check(rule, CUSTOM_RULE, entry(f"{declared}: rules", index, rule, "code"))
    host = {
        "program": sys.executable,
        "arguments": [str(root / "checks" / "host.py")],
        "timeout_millis": 10000,
        "runtime_version": checks["runtime_version"],
        "payload": {"project_dir": str(root)},
    }
    return rules, host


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


# The status of a command whose reader closed its output before it was done, as a
# shell reports a command that SIGPIPE ended.
OUTPUT_CLOSED = 128 + signal.SIGPIPE


def run_command(main):
    """Exits with main(arguments)'s status; a reader that leaves early (`| head`) ends the
    command quietly with OUTPUT_CLOSED instead of a traceback."""
    try:
        status = main(sys.argv[1:])
        sys.stdout.flush()
    except BrokenPipeError:
        # Whatever is still buffered would fail again when Python flushes it on exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        status = OUTPUT_CLOSED
    sys.exit(status)


def main(argv):
    import argparse

    import _vesk_native

    parser = argparse.ArgumentParser(prog="gather.py", description="Write a project's vesk evaluation request.")
    parser.add_argument("project", nargs="?", metavar="PROJECT_DIR",
                        default=str(pathlib.Path(__file__).resolve().parent / "shop"),
                        help="the project folder (default: the example project beside this script)")
    project = parser.parse_args(argv).project
    try:
        request = gather(project, _vesk_native)
    except (OSError, ValueError) as error:
        print(f"gather.py: {project}: {error}", file=sys.stderr)
        return 2
    json.dump(request, sys.stdout, indent=2)
    print()
    return 0


if __name__ == "__main__":
    run_command(main)
