"""Helpers shared by the Python tests: requests, evaluation, and a custom host."""
import json
import pathlib
import sys
import textwrap

import pytest

import _vesk_native as native

# docs/ holds the modules the tests share with the docs' generator (scope_index.py,
# rules_page.py).
DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs"
sys.path.insert(0, str(DOCS))


def evaluate(request):
    """The parsed result of evaluating a request (a dict or a text)."""
    text = request if isinstance(request, str) else json.dumps(request)
    return json.loads(native.evaluate_json(text))


def evaluate_error(request):
    """The message of the ValueError that evaluating the request raises."""
    text = request if isinstance(request, str) else json.dumps(request)
    with pytest.raises(ValueError) as raised:
        native.evaluate_json(text)
    assert type(raised.value) is ValueError
    assert len(raised.value.args) == 1
    return raised.value.args[0]


def model(relative_path, sql="select 1 as one", **facts):
    return {"name": pathlib.PurePosixPath(relative_path).stem, "relative_path": relative_path,
            "query_sql": sql, "authored_sql": sql, **facts}


def custom_rule(code, enabled=True, project_wide=False, test_case_count=1):
    """A custom rule with one harness test case, so that QVRTX201 (selected with any custom
    rule) stays silent unless a test asks for fewer."""
    return {"code": code, "family": "custom", "slug": code.lower(), "message": f"{code} message",
            "remediation": f"Fix {code}.", "implementation_fingerprint": "impl-1",
            "enabled_by_default": enabled, "project_wide": project_wide, "test_case_count": test_case_count}


# A custom host driven by its payload:
#   record: a file to write the request line to
#   stdout: the exact text to answer (else a reply built from the keys below)
#   faults: the reply's payload; error: the reply's error; runtime_version: override
#   stderr: text for standard error; sleep: seconds to wait first; exit: exit code
#   pid: a file to write the host's pid to before its sleep; finished: a file to create after it
HOST_SOURCE = textwrap.dedent('''
    import json, os, sys, time
    line = sys.stdin.readline()
    request = json.loads(line)
    payload = request["payload"]
    if "record" in payload:
        with open(payload["record"], "w", encoding="utf-8", newline="") as f:
            f.write(line)
    if "pid" in payload:
        with open(payload["pid"], "w", encoding="utf-8") as f:
            f.write(str(os.getpid()))
    time.sleep(payload.get("sleep", 0))
    if "finished" in payload:
        open(payload["finished"], "w").close()
    if "stderr" in payload:
        sys.stderr.write(payload["stderr"])
    if "stdout" in payload:
        sys.stdout.write(payload["stdout"])
    else:
        reply = {"protocol": 1, "runtime_version": payload.get("runtime_version", request["runtime_version"]),
                 "messages": []}
        if "error" in payload:
            reply["error"] = payload["error"]
        if "faults" in payload or "error" not in payload:
            reply["payload"] = payload.get("faults", [])
        json.dump(reply, sys.stdout)
    sys.stdout.flush()
    sys.exit(payload.get("exit", 0))
''')


@pytest.fixture(scope="session")
def host_program(tmp_path_factory):
    path = tmp_path_factory.mktemp("host") / "host.py"
    path.write_text(HOST_SOURCE, encoding="utf-8")
    return str(path)


@pytest.fixture
def host(host_program):
    """Makes a `custom_host` record whose payload steers the test host."""
    def make(timeout_millis=10000, runtime_version="host-1", **payload):
        return {"program": sys.executable, "arguments": [host_program], "timeout_millis": timeout_millis,
                "runtime_version": runtime_version, "payload": payload}
    return make


def fault(code, path, line=1, column=1, message="m", remediation="r"):
    return {"code": code, "path": path, "line": line, "column": column, "message": message,
            "remediation": remediation}


@pytest.fixture(autouse=True)
def _inside_a_scratch_folder(tmp_path, monkeypatch):
    """Requests without project_dir mean ".": let that be an empty folder of the test's own."""
    work = tmp_path / "cwd"
    work.mkdir()
    monkeypatch.chdir(work)
