"""The custom host as a real child process, and the lifecycle of its faults."""
import json
import os
import platform
import signal
import time

import pytest

from conftest import custom_rule, evaluate, evaluate_error, fault, model

CUSTOM = [custom_rule("XQVRTB002"), custom_rule("XQVRTA001")]


def request_with(custom_host, select=("XQVRT",), ignore=(), models=(), **settings):
    request = {"config": {"select": list(select), "ignore": list(ignore), **settings},
               "custom_rules": CUSTOM, "models": list(models)}
    if custom_host is not None:
        request["custom_host"] = custom_host
    return request


def test_request_line_and_faults(host, tmp_path):
    record = tmp_path / "request.txt"
    faults = [fault("XQVRTB002", "models/b.sql", 7, 3, "late"), fault("XQVRTA001", "models/a.sql", 2, 9, "early")]
    result = evaluate(request_with(host(record=str(record), faults=faults, selected_codes=["stale"], note="kept"),
                                   models=[model("models/a.sql")]))
    line = record.read_text(encoding="utf-8")
    assert line.endswith("}\n") and line.count("\n") == 1
    sent = json.loads(line)
    assert list(sent) == ["payload", "protocol", "runtime_version"]  # canonical: keys sorted
    assert sent["protocol"] == 1 and sent["runtime_version"] == "host-1"
    assert sent["payload"]["selected_codes"] == ["XQVRTA001", "XQVRTB002"]
    assert sent["payload"]["note"] == "kept"
    # Faults keep what the host sent, and come out in the finding order.
    assert result["faults"] == sorted(faults, key=lambda f: f["path"])
    assert result["evaluated_models"] == 1


def test_no_custom_rule_selected_starts_no_host():
    # Every custom rule ignored: no host is needed, and QVRTX201 stays selected.
    request = request_with(None, ignore=["XQVRT"], models=[model("models/a.sql")], cache={"enabled": False})
    result = evaluate(request)
    assert result["cache_misses"] == 1
    result = evaluate(request_with({"program": "/nonexistent", "arguments": [], "timeout_millis": 1,
                                    "runtime_version": "v", "payload": []}, select=["QVRTS"]))
    assert result["faults"] == []


@pytest.mark.parametrize("make_host, message", [
    (lambda host: None, "selected custom vesk rules require a custom host"),
    (lambda host: {**host(), "payload": [1]}, "custom vesk host payload must be an object"),
    (lambda host: host(runtime_version=" \t"),
     "invalid vesk lifecycle: custom host runtime version must be non-empty"),
    (lambda host: {**host(), "payload": {"runtime_version": " host-1"}},
     "invalid vesk lifecycle: custom-host runtime version  host-1 does not match host-1"),
    (lambda host: {**host(), "payload": {"runtime_version": "   "}},
     "invalid vesk lifecycle: invalid custom-host response: runtime_version must be non-empty"),
    (lambda host: host(error="  "),
     "invalid vesk lifecycle: invalid custom-host response: response must contain exactly one non-empty error or payload"),
    (lambda host: host(error="x", faults=[]),
     "invalid vesk lifecycle: invalid custom-host response: response must contain exactly one non-empty error or payload"),
    (lambda host: host(faults=[{"code": "XQVRTA001"}]),
     "invalid vesk lifecycle: invalid custom-host response: missing field `path`"),
    (lambda host: host(faults=[fault("QVRTX201", "a.sql")]),
     "custom vesk host returned a fault for unselected rule QVRTX201"),
    (lambda host: host(faults=[fault("XQVRTC003", "a.sql")]),
     "custom vesk host returned a fault for unselected rule XQVRTC003"),
])
def test_host_failures(host, make_host, message):
    assert evaluate_error(request_with(make_host(host))) == message


def test_fault_for_a_custom_rule_that_is_not_selected(host):
    request = request_with(host(faults=[fault("XQVRTB002", "a.sql")]), select=["XQVRTA001"])
    assert evaluate_error(request) == "custom vesk host returned a fault for unselected rule XQVRTB002"


def test_empty_payload_succeeds_whatever_the_standard_error(host):
    assert evaluate(request_with(host(faults=[], stderr="warning: slow disk\n")))["faults"] == []


def test_timeout_ends_the_host(host):
    started = time.monotonic()
    message = evaluate_error(request_with(host(timeout_millis=300, sleep=30)))
    assert message == "invalid vesk lifecycle: custom host exceeded its 300ms execution timeout"
    assert time.monotonic() - started < 10


@pytest.fixture
def sigchld_ignored():
    previous = signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    yield
    signal.signal(signal.SIGCHLD, previous)


@pytest.mark.skipif(tuple(int(part) for part in platform.release().split(".")[:2]) < (6, 15),
                    reason="the kernel keeps no exit status for a reaped child's pidfd")
def test_hosts_run_in_a_caller_that_ignores_sigchld(host, sigchld_ignored):
    faults = [fault("XQVRTA001", "models/a.sql")]
    assert evaluate(request_with(host(faults=faults, sleep=0.05)))["faults"] == faults
    assert evaluate_error(request_with(host(exit=3))) == (
        "invalid vesk lifecycle: custom host failed: process exited with exit code: 3")
    assert evaluate_error(request_with(host(timeout_millis=300, sleep=30))) == (
        "invalid vesk lifecycle: custom host exceeded its 300ms execution timeout")


class TestInterruption:
    """Pending Python signals are handled while the host runs; a handler that raises ends
    the host and the call with its exception."""

    def run_with_alarm(self, handler, request):
        previous = signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, 0.2, 0.2)
        try:
            return evaluate(request)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)

    def test_a_raising_handler_ends_the_host(self, host, tmp_path):
        pid_file, finished = tmp_path / "pid", tmp_path / "finished"

        def interrupt(signum, frame):
            if pid_file.exists() and pid_file.read_text():
                raise KeyboardInterrupt

        with pytest.raises(KeyboardInterrupt):
            self.run_with_alarm(interrupt, request_with(
                host(timeout_millis=120000, sleep=20, pid=str(pid_file), finished=str(finished))))
        assert not finished.exists()
        with pytest.raises(ProcessLookupError):  # ended and reaped
            os.kill(int(pid_file.read_text()), 0)

    def test_a_quiet_handler_changes_nothing(self, host):
        calls = []
        faults = [fault("XQVRTA001", "models/a.sql")]
        result = self.run_with_alarm(lambda signum, frame: calls.append(signum),
                                     request_with(host(faults=faults, sleep=0.7)))
        assert result["faults"] == faults
        assert calls


def test_host_runs_before_any_model_is_read(host):
    # A host failure ends the evaluation before an unparsable model is looked at.
    request = request_with(host(exit=2), models=[model("models/a.sql", "not sql")])
    assert evaluate_error(request) == "invalid vesk lifecycle: custom host failed: process exited with exit code: 2"


class TestLifecycleOfHostFaults:
    def test_exceptions_and_ignores(self, host, tmp_path):
        (tmp_path / "models").mkdir()
        (tmp_path / "models" / "a.sql").write_text("select 1")
        faults = [fault("XQVRTA001", "models/a.sql", 1), fault("XQVRTA001", "models/a.sql", 5),
                  fault("XQVRTB002", "models/a.sql"), fault("XQVRTB002", "b.sql"), fault("XQVRTB002", "models/c/d.sql")]
        request = request_with(
            host(faults=faults),
            rule_exceptions=[{"rule": "XQVRTA001", "path": "models/a.sql", "reason": "legacy"}],
            rule_ignores=[{"rules": ["XQVRTB"], "paths": ["b.sql"], "reason": "noise"},
                          {"rules": ["XQVRTB002"], "paths": ["models/*.sql"], "reason": "noise"}])
        request["project_dir"] = str(tmp_path)
        result = evaluate(request)
        assert [(f["path"], f["code"]) for f in result["faults"]] == [("models/c/d.sql", "XQVRTB002")]

    def test_stale_exception(self, host, tmp_path):
        (tmp_path / "a.sql").write_text("select 1")
        request = request_with(host(faults=[fault("XQVRTA001", "b.sql")]),
                               rule_exceptions=[{"rule": "XQVRTA001", "path": "a.sql", "reason": "hidden"}])
        request["project_dir"] = str(tmp_path)
        assert evaluate_error(request) == "stale vesk exception suppresses no fault: XQVRTA001 at a.sql"
        # Not stale once its rule is not selected.
        request["config"]["select"] = ["XQVRTB002"]
        request["custom_host"]["payload"]["faults"] = []
        assert evaluate(request)["faults"] == []

    @pytest.mark.parametrize("bad, message", [
        (fault("XQVRTA001", "a\\b.sql"), "invalid vesk lifecycle: path must be repository-relative POSIX text: a\\b.sql"),
    ])
    def test_fault_checks(self, host, bad, message):
        assert evaluate_error(request_with(host(faults=[fault("XQVRTB002", "ok.sql"), bad]))) == message

    # A host's positions are passed on as given, from 0 (which vesk's own faults never
    # carry) to the largest 32-bit number.
    @pytest.mark.parametrize("line, column", [(2**32 - 1, 0), (0, 0), (0, 7)])
    def test_positions_pass_as_given(self, host, line, column):
        result = evaluate(request_with(host(faults=[fault("XQVRTA001", "a.sql", line, column)])))
        assert (result["faults"][0]["line"], result["faults"][0]["column"]) == (line, column)
