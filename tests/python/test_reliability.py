"""What must hold under abuse: files that never end, a cache folder that keeps vanishing,
a caller killed while its custom host runs, a host whose output outlives its group."""
import json
import os
import pathlib
import resource
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from conftest import custom_rule, evaluate_error, model

HERE = pathlib.Path(__file__).resolve().parent


def run_python(code, timeout=120, memory=3 << 30):
    """Runs `code` in a fresh interpreter (with the tests' folder on its path) under a
    memory limit, so that a read without end fails there instead of taking this process
    with it. The completed process."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(HERE), os.environ.get("PYTHONPATH", "")])}
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout, preexec_fn=limit, env=env)


ENDLESS = "/proc/self/pagemap"  # its size reads 0, and it yields bytes for the whole address space
endless_available = pytest.mark.skipif(not os.access(ENDLESS, os.R_OK), reason=f"{ENDLESS} is not readable here")


@endless_available
def test_a_project_file_that_never_ends_fails(tmp_path):
    (tmp_path / "velmoric_project.toml").symlink_to(ENDLESS)
    done = run_python(f"""
        import _vesk_native as native
        try:
            native.load_config_json({str(tmp_path)!r})
        except ValueError as error:
            print(error.args[0])
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout == (f"could not load vesk config from {tmp_path}/velmoric_project.toml: "
                           "File too large (os error 27)\n")


@endless_available
def test_a_cache_file_that_never_ends_fails(tmp_path):
    import hashlib
    folder = tmp_path / "target" / "vesk-cache"
    folder.mkdir(parents=True)
    stored = folder / (hashlib.sha256(b"models/a.sql").hexdigest() + ".json")
    stored.symlink_to(ENDLESS)
    request = {"project_dir": str(tmp_path), "config": {"select": ["QVRTS201"]}, "models": [model("models/a.sql")]}
    done = run_python(f"""
        import _vesk_native as native
        try:
            native.evaluate_json({json.dumps(request)!r})
        except ValueError as error:
            print(error.args[0])
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout == (f"could not read vesk cache: cache operation failed: {stored}: "
                           "File too large (os error 27)\n")


def process_state(pid):
    """The state letter of a process, or None once it is gone (a zombie is "Z")."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def has_ended(pid):
    return process_state(pid) in (None, "Z", "X")


def children_of(pid):
    found = set()
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            found.update(int(child) for child in (task / "children").read_text().split())
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return found


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.01)
    return predicate()


def custom_request(program, arguments, timeout_millis=120000):
    return {"config": {"select": ["XQVRT"], "cache": {"enabled": False}},
            "custom_rules": [custom_rule("XQVRTA001")], "models": [],
            "custom_host": {"program": program, "arguments": arguments, "timeout_millis": timeout_millis,
                            "runtime_version": "host-1", "payload": {}}}


def test_a_killed_caller_takes_the_hosts_children_with_it(tmp_path):
    # The caller, a Python process, evaluates with a host whose two children sleep; it is
    # killed with SIGKILL while they run, so none of vesk's own cleanup runs.
    pids = tmp_path / "pids"
    script = f"sleep 61 & echo $! >> {pids}; sleep 62 & echo $! >> {pids}; wait"
    request = custom_request("/bin/sh", ["-c", script])
    caller = subprocess.Popen([sys.executable, "-c", textwrap.dedent(f"""
        import _vesk_native as native
        native.evaluate_json({json.dumps(request)!r})
    """)], env={**os.environ, "PYTHONPATH": str(HERE)})
    sleeps = []
    try:
        assert wait_for(lambda: pids.exists() and len(pids.read_text().split()) == 2, 30), "the host never started"
        sleeps = [int(pid) for pid in pids.read_text().split()]
        started = children_of(caller.pid)  # the host, and the watchdog where there is one
        assert started
        caller.kill()
        caller.wait()
        everything = sleeps + sorted(started)
        assert wait_for(lambda: all(has_ended(pid) for pid in everything), 10), (
            {pid: process_state(pid) for pid in everything})
    finally:
        caller.kill()
        caller.wait()
        for pid in sleeps:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def test_a_host_whose_output_outlives_its_group_fails_the_cleanup(tmp_path):
    # The host answers and ends; a process it started left the group (setsid) and keeps
    # its standard output open.
    escaped = tmp_path / "escaped"
    reply = json.dumps({"protocol": 1, "runtime_version": "host-1", "messages": [], "payload": []})
    script = (f"setsid sh -c 'echo $$ > {escaped}; exec sleep 30' </dev/null 2>/dev/null & "
              f"while [ ! -s {escaped} ]; do sleep 0.01; done; printf '%s' '{reply}'")
    try:
        assert evaluate_error(custom_request("/bin/sh", ["-c", script])) == (
            "invalid vesk lifecycle: custom host failed: custom host process group did not terminate within 2000ms")
    finally:
        if escaped.exists() and escaped.read_text().strip():
            os.kill(int(escaped.read_text()), signal.SIGKILL)


def test_a_raising_handler_ends_the_model_loop(tmp_path):
    # Ctrl-C (here SIGALRM with a raising handler) between two models ends the call there:
    # the exception propagates and the later models' cache files are never written.
    count = 3000
    request = {"project_dir": str(tmp_path), "config": {"select": ["QVRTS201"]},
               "models": [model(f"models/m{i:05}.sql") for i in range(count)]}
    text = json.dumps(request)

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    signal.setitimer(signal.ITIMER_REAL, 0.02, 0.02)
    try:
        import _vesk_native as native
        native.evaluate_json(text)
        finished = True
    except KeyboardInterrupt:
        finished = False
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    if finished:
        pytest.skip("the evaluation ended before the first alarm")
    written = len(list((tmp_path / "target" / "vesk-cache").glob("*.json")))
    assert written < count
