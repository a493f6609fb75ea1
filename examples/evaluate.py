"""Evaluates a velmoric project with vesk and prints what it found.

    python examples/evaluate.py [PROJECT_DIR] [--json]
"""
import json
import pathlib
import sys
import time

import _vesk_native

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from gather import gather  # noqa: E402


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    project = args[0] if args else str(pathlib.Path(__file__).parent / "shop")
    request = gather(project, _vesk_native)
    request_json = json.dumps(request)

    started = time.perf_counter()
    result = json.loads(_vesk_native.evaluate_json(request_json))
    elapsed_ms = (time.perf_counter() - started) * 1000

    selected = json.loads(_vesk_native.selected_codes_json(json.dumps(
        {"version": 1, "config": request["config"], "custom_rules": request["custom_rules"]})))
    print(f"vesk evaluated {result['evaluated_models']} models of {project} in {elapsed_ms:.1f} ms: "
          f"{result['cache_hits']} cache hits, {result['cache_misses']} cache misses")
    print(f"selected rules ({len(selected)}): {', '.join(selected)}")
    print(f"ruleset fingerprint: {result['ruleset_fingerprint']}")
    print(f"{len(result['faults'])} fault(s):")
    for fault in result["faults"]:
        print(f"  {fault['path']}:{fault['line']}:{fault['column']}: {fault['code']} {fault['message']}")
        print(f"      {fault['remediation']}")
    if "--json" in argv:
        print(json.dumps(result, indent=2))


if __name__ == "__main__":
    main(sys.argv)
