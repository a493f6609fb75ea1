"""What must hold under abuse: files that never end, a cache folder that keeps vanishing,
a caller killed while its custom host runs, a host whose output outlives its group."""
import json
import os
import pathlib
import resource
import subprocess
import sys
import textwrap

import pytest

from conftest import model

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

