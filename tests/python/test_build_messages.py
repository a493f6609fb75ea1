"""A build on a machine without one of the system libraries stops with one line that names
the library and the Debian package providing it. The configure runs here with CMake told
that the package cannot be found."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.mark.parametrize("package, line", [
    ("OpenSSL", "vesk needs OpenSSL's crypto library to build, and it was not found: "
                "install the Debian package libssl-dev (apt-get install libssl-dev)"),
    ("ICU", "vesk needs ICU (its uc library) to build, and it was not found: "
            "install the Debian package libicu-dev (apt-get install libicu-dev)"),
    ("tomlplusplus", "vesk needs toml++ to build, and it was not found: "
                     "install the Debian package libtomlplusplus-dev (apt-get install libtomlplusplus-dev)"),
    ("GTest", "vesk needs GoogleTest to build, and it was not found: "
              "install the Debian package libgtest-dev (apt-get install libgtest-dev)"),
    ("Python", "vesk needs Python 3.12 or newer and its headers to build the module, and found none: "
               "install the Debian package python3-dev (of a Python 3.12 or newer), or build through "
               "scripts/install_module.sh after scripts/setup.sh"),
])
def test_a_missing_library_is_named_with_its_debian_package(tmp_path, package, line):
    tools = f"{pathlib.Path(sys.executable).parent}{os.pathsep}{os.environ.get('PATH', '')}"
    cmake = shutil.which("cmake", path=tools)
    assert cmake
    run = subprocess.run(
        [cmake, "-S", str(ROOT), "-B", str(tmp_path / "build"), "-G", "Ninja",
         f"-DCMAKE_DISABLE_FIND_PACKAGE_{package}=ON", "-DVESK_BUILD_TESTS=ON", "-DVESK_BUILD_BENCH=OFF"],
        capture_output=True, text=True, env={**os.environ, "PATH": tools})
    assert run.returncode != 0
    # CMake indents the message, but leaves it one line.
    assert [text.strip() for text in run.stderr.splitlines() if "vesk needs" in text] == [line], run.stderr
