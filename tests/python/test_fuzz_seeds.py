"""The request fuzzer's seeds reach every rule it can reach: evaluated as the fuzzer
evaluates them (cache off, no custom host, a scratch project), they find a fault of every
built-in rule but QVRTX201, which needs a custom rule and so a custom host."""
import json
import pathlib

import _vesk_native as native

SEEDS = pathlib.Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "request"


def test_request_seeds_reach_every_rule(tmp_path):
    found = set()
    for seed in SEEDS.iterdir():
        try:
            request = json.loads(seed.read_bytes())
        except ValueError:
            continue
        if not isinstance(request, dict) or not isinstance(request.get("config", {}), dict):
            continue
        request.pop("custom_host", None)
        request["project_dir"] = str(tmp_path)
        config = request.setdefault("config", {})
        if not isinstance(config.get("cache", {}), dict):
            continue
        config.setdefault("cache", {})["enabled"] = False
        try:
            result = json.loads(native.evaluate_json(json.dumps(request)))
        except ValueError:
            continue  # the seeds hold failures on purpose too
        found.update(fault["code"] for fault in result["faults"])
    builtin = {rule["code"] for rule in json.loads(native.catalogue_json())["rules"]}
    assert builtin - found == {"QVRTX201"}
