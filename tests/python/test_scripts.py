"""The setup scripts pick a Python 3.12 or newer wherever the usual installs put one, make
again a venv that an older one made, and otherwise stop with one line saying what to
install. The interpreters here are fakes that answer the scripts' version probes, on a
PATH that holds nothing else but the few tools the scripts use."""
import os
import pathlib
import re
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
TOOLS = ["bash", "sh", "ls", "grep", "sort", "sed", "readlink", "dirname", "cat", "rm", "id",
         "env", "head"]


def fake_python(path, version, runs=True):
    """An executable that answers like Python `version` ("3.11") to the scripts' probes; one
    that does not run stands for a pyenv shim of a version that is not selected."""
    path.parent.mkdir(parents=True, exist_ok=True)
    major, minor = (int(part) for part in version.split("."))
    ok = 0 if (major, minor) >= (3, 12) else 1
    if runs:
        body = (f'case "$2" in *sys.exit*) exit {ok} ;; *print*) echo {version} ;; '
                f'*) echo "fake python" >&2; exit 3 ;; esac\n')
    else:
        body = f'echo "pyenv: $(basename "$0"): command not found" >&2; exit 127\n'
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(0o755)
    return path


@pytest.fixture
def sandbox(tmp_path):
    """A PATH (fake interpreters in bin/, the tools in tools/), a HOME, and no pyenv or
    VESK_* settings of the machine's own."""
    tools = tmp_path / "tools"
    tools.mkdir()
    for tool in TOOLS:
        found = shutil.which(tool)
        assert found, tool
        (tools / tool).symlink_to(found)
    (tmp_path / "bin").mkdir()
    (tmp_path / "home").mkdir()
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("PYENV", "VESK_", "VIRTUAL_ENV"))}
    env.update(PATH=f"{tmp_path / 'bin'}:{tools}", HOME=str(tmp_path / "home"),
               VESK_VENV=str(tmp_path / "venv"))
    return tmp_path, env


def find_python(env):
    return subprocess.run(
        ["bash", "-c", f'source "{ROOT}/scripts/python_env.sh"; vesk_find_python || vesk_no_python_line'],
        env=env, capture_output=True, text=True, check=True).stdout.strip()


# (interpreters on PATH, pyenv versions under $PYENV_ROOT, the one picked)
CASES = [
    ({"python3": "3.13"}, [], "bin/python3"),
    ({"python3": "3.11", "python3.12": "3.12"}, [], "bin/python3.12"),
    ({"python3": "3.12", "python3.13": "3.13"}, [], "bin/python3.13"),
    # pyenv's shims fail for a version that is installed but not selected: the version is
    # found under pyenv's root, newest first, and builds such as 3.13.0t are passed over.
    ({"python3": "3.11", "python3.13": None}, ["3.11.7", "3.12.1", "3.13.0t", "3.9.18"],
     "pyenv/versions/3.12.1/bin/python3"),
    ({}, ["3.12.1", "3.13.0", "3.12.10"], "pyenv/versions/3.13.0/bin/python3"),
]


@pytest.mark.parametrize("on_path, pyenv_versions, picked", CASES)
def test_the_first_suitable_interpreter_is_picked(sandbox, on_path, pyenv_versions, picked):
    tmp, env = sandbox
    for name, version in on_path.items():
        fake_python(tmp / "bin" / name, version or "3.13", runs=version is not None)
    for version in pyenv_versions:
        fake_python(tmp / "pyenv" / "versions" / version / "bin" / "python3", ".".join(version.rstrip("t").split(".")[:2]))
    env["PYENV_ROOT"] = str(tmp / "pyenv")
    assert find_python(env) == str(tmp / picked)


def test_pyenv_is_found_in_its_home_folder_and_vesk_python_comes_first(sandbox):
    tmp, env = sandbox
    fake_python(tmp / "bin" / "python3", "3.11")
    fake_python(tmp / "home" / ".pyenv" / "versions" / "3.12.1" / "bin" / "python3", "3.12")
    assert find_python(env) == str(tmp / "home/.pyenv/versions/3.12.1/bin/python3")
    chosen = fake_python(tmp / "elsewhere" / "python", "3.14")
    assert find_python({**env, "VESK_PYTHON": str(chosen)}) == str(chosen)


@pytest.mark.parametrize("on_path, said", [
    ({"python3": "3.11", "python3.12": None}, "(python3 on PATH is 3.11)"),
    ({}, "(no python3 on PATH)"),
])
@pytest.mark.parametrize("script", ["setup.sh", "run_example.sh", "test.sh"])
def test_without_a_suitable_interpreter_each_command_says_what_to_install(sandbox, on_path, said, script):
    tmp, env = sandbox
    for name, version in on_path.items():
        fake_python(tmp / "bin" / name, version or "3.13", runs=version is not None)
    run = subprocess.run(["bash", str(ROOT / "scripts" / script)], env=env, capture_output=True, text=True)
    assert run.returncode == 1
    assert run.stdout == ""
    assert run.stderr.splitlines() == [
        f"setup: vesk needs Python 3.12 or newer and found none {said}: install one (Debian 13 or "
        "Ubuntu 24.04: apt-get install python3 python3-venv; elsewhere pyenv install 3.12 or "
        "python.org), or set VESK_PYTHON to its path, then run again"]
    assert not (tmp / "venv").exists()


def test_a_venv_made_by_an_old_interpreter_is_kept_until_a_newer_one_can_make_it_again(sandbox):
    tmp, env = sandbox
    fake_python(tmp / "bin" / "python3", "3.11")
    venv = tmp / "venv"
    fake_python(venv / "bin" / "python", "3.11")
    (venv / "pyvenv.cfg").write_text("version = 3.11.2\n")
    (venv / "keep").write_text("")
    run = subprocess.run(["bash", str(ROOT / "scripts" / "setup.sh")], env=env, capture_output=True, text=True)
    # With no newer interpreter at hand the old venv stays, and the setup says what to install.
    assert run.stdout.splitlines() == [
        f"setup: {venv} was made by Python 3.11; it is kept until Python 3.12 or newer makes it again"]
    assert run.returncode == 1 and len(run.stderr.splitlines()) == 1
    assert "vesk needs Python 3.12 or newer" in run.stderr
    assert (venv / "keep").exists()


@pytest.mark.parametrize("state", ["absent", "ok", "stale", "broken", "alien"])
def test_the_venv_state_says_whether_it_is_made_again(sandbox, state):
    tmp, env = sandbox
    venv = tmp / "venv"
    if state != "absent":
        venv.mkdir()
    if state in ("ok", "stale", "broken"):
        (venv / "pyvenv.cfg").write_text("")
    if state in ("ok", "stale"):
        fake_python(venv / "bin" / "python", "3.12" if state == "ok" else "3.11")
    run = subprocess.run(["bash", "-c", f'source "{ROOT}/scripts/python_env.sh"; vesk_venv_state "{venv}"; '
                          f'vesk_venv_maker "{venv}"'], env=env, capture_output=True, text=True, check=True)
    maker = {"ok": "Python 3.12", "stale": "Python 3.11"}.get(state, "an interpreter that no longer runs")
    assert run.stdout.splitlines() == [{"broken": "stale"}.get(state, state), maker]


def test_install_module_refuses_an_old_python_in_one_line(sandbox):
    tmp, env = sandbox
    fake_python(tmp / "bin" / "python", "3.11")
    run = subprocess.run(["bash", str(ROOT / "scripts" / "install_module.sh")], env=env,
                         capture_output=True, text=True)
    assert run.returncode == 1
    assert run.stderr.splitlines() == [
        f"install: no Python 3.12 or newer to install into (python on PATH is {tmp / 'bin' / 'python'}); "
        "run bash scripts/setup.sh first"]


@pytest.mark.parametrize("body, status, lines", [
    ('begin_stage A "the first"; echo a; begin_stage B "the second"; echo b', 0,
     ["", "==== test: A: the first ====", "a", "", "==== test: B: the second ====", "b", "",
      "==== test: all 2 stages passed in # s (A # s, B # s) ===="]),
    ('begin_stage A "the first"; begin_stage B "the second"; exit 7', 7,
     ["", "==== test: A: the first ====", "", "==== test: B: the second ====", "",
      "==== test: FAILED in B (exit status 7) after # s; passed before it: A # s ===="]),
    ('begin_stage A "the first"; false', 1,
     ["", "==== test: A: the first ====", "", "==== test: FAILED in A (exit status 1) after # s ===="]),
])
def test_a_long_run_announces_each_stage_and_ends_with_one_line(body, status, lines):
    run = subprocess.run(["bash", "-c", f'set -euo pipefail; source "{ROOT}/scripts/stages.sh"; '
                          f'trap stages_summary EXIT; {body}'], capture_output=True, text=True)
    assert run.returncode == status
    assert [re.sub(r"\d+ s\b", "# s", line) for line in run.stdout.splitlines()] == lines
