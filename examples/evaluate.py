"""Evaluates a velmoric project with vesk and prints what it found.

    python examples/evaluate.py [PROJECT_DIR] [--json]

PROJECT_DIR defaults to the example project beside this file. The report goes to
standard output: the counters, the selected rules, the ruleset fingerprint and the
faults, or with --json only the evaluation result as JSON (for json.load or jq).
The exit status is 0 when there are no faults, 1 when there are, and 2 for a wrong
command line, a project that cannot be evaluated, or an engine (_vesk_native) that
cannot be imported (one line on standard error).
"""
import argparse
import json
import pathlib
import sys
import time

CLEAN, FAULTS, ERROR = 0, 1, 2

try:
    import _vesk_native
except ImportError as error:
    # No engine is no evaluation: the usage-or-evaluation status, not the faults one, and
    # one line rather than a traceback.
    print(f"evaluate.py: cannot import the vesk engine _vesk_native ({' '.join(str(error).split())}); "
          "build and install it with: bash scripts/install_module.sh", file=sys.stderr)
    sys.exit(ERROR)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from gather import gather  # noqa: E402


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="evaluate.py", description="Evaluate a velmoric project with vesk and report its faults.",
        epilog="Exit status: 0 no faults, 1 faults, 2 usage or evaluation error.")
    parser.add_argument("project", nargs="?", metavar="PROJECT_DIR",
                        default=str(pathlib.Path(__file__).resolve().parent / "shop"),
                        help="the project folder (default: the example project beside this script)")
    parser.add_argument("--json", action="store_true", help="print only the evaluation result, as JSON")
    return parser.parse_args(argv)


def report(project, result, selected, elapsed_ms):
    print(f"vesk evaluated {result['evaluated_models']} models of {project} in {elapsed_ms:.1f} ms: "
          f"{result['cache_hits']} cache hits, {result['cache_misses']} cache misses")
    print(f"selected rules ({len(selected)}): {', '.join(selected)}")
    print(f"ruleset fingerprint: {result['ruleset_fingerprint']}")
    print(f"{len(result['faults'])} fault(s):")
    for fault in result["faults"]:
        print(f"  {fault['path']}:{fault['line']}:{fault['column']}: {fault['code']} {fault['message']}")
        print(f"      {fault['remediation']}")


def main(argv):
    arguments = parse_arguments(argv)
    try:
        request = gather(arguments.project, _vesk_native)
        started = time.perf_counter()
        result = json.loads(_vesk_native.evaluate_json(json.dumps(request)))
        elapsed_ms = (time.perf_counter() - started) * 1000
        selected = json.loads(_vesk_native.selected_codes_json(json.dumps(
            {"version": 1, "config": request["config"], "custom_rules": request["custom_rules"]})))
    except (OSError, ValueError) as error:
        # ValueError: the engine's message (tomllib's and json's errors are ValueErrors too).
        print(f"evaluate.py: {arguments.project}: {error}", file=sys.stderr)
        return ERROR
    if arguments.json:
        json.dump(result, sys.stdout, indent=2)
        print()
    else:
        report(arguments.project, result, selected, elapsed_ms)
    return FAULTS if result["faults"] else CLEAN


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
